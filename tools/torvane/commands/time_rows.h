// `list` over time: the clips of one slot that --at, --from and --to pick,
// found by binary search over the slot's clip spans; the rows of list with
// their times in the form --time asks for; and the concat list of an
// interval (--format ffconcat).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_TIME_ROWS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_TIME_ROWS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/time_options.h"
#include "output/row_writers.h"
#include "time/clip_span.h"

namespace torvane::tool {

// The clips of a slot that a selection picks.
struct PickedClips {
  // Without --at, --from or --to: false, and every row is shown.
  bool selected = false;
  // The entries found, in start order, with their spans.
  std::vector<ClipSpan> spans;
  // Entries whose names are not stamps, which no time query can find.
  std::vector<int32_t> unplaced;
};
PickedClips PickClips(const HandedOutTables& tables, const TimeSelection& selection);

// The rows of `inner` seen through the time options: only the rows of
// `picked` when it selected, in its order, with two more columns for the
// time each covers (span_start, span_end); and the time columns (name,
// start, end, first, last, last_start, last_end) in `form`.
class TimedRows : public RowSource {
 public:
  TimedRows(RowSource& inner, const PickedClips& picked, TimeForm form);

  const std::vector<Column>& columns() const override { return columns_; }
  size_t row_count() const override;
  void Cells(size_t row, std::vector<std::string_view>* cells) override;

 private:
  RowSource& inner_;
  const PickedClips& picked_;
  TimeForm form_;
  std::vector<Column> columns_;
  std::vector<bool> is_time_;       // by column of `inner`
  std::vector<std::string> shown_;  // the time cells of the row last read, then the span
};

// Writes the concat list of [selection.from, selection.to) over the clips
// of `tables` to `out`, with each clip's host path. kExitOk, or the exit
// status after one line on standard error: a clip file with no host path
// here, or a failed write.
int WriteIntervalConcat(const std::string& command, const HandedOutTables& tables,
                        const PickedClips& picked, const TimeSelection& selection, std::FILE* out);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_TIME_ROWS_H_
