/*
 * Picks the clips of one slot by time and presents them either as table rows or as a concat list.
 * PickClips runs first; TimedRows and WriteIntervalConcat then work from its spans, whose `entry`
 * is the clip's index in the library's tables. TimedRows holds references to its row source and to
 * the PickedClips, so both must outlive it. The cell views it hands out for times point into its
 * own buffer and last until the next call of Cells.
 */
#include "commands/time_rows.h"

#include "host/host.h"
#include "library/clip_rows.h"
#include "library/handed_out_tables.h"
#include "library/library_settings.h"
#include "output/ffconcat.h"
#include "platform/platform.h"

namespace torvane::tool {

namespace {

bool IsTimeColumn(const std::string& name) {
  static const char* const kTimeColumns[] = {"name", "start",      "end",     "first",
                                             "last", "last_start", "last_end"};
  for (const char* time : kTimeColumns) {
    if (name == time) return true;
  }
  return false;
}

}  // namespace

PickedClips PickClips(const HandedOutTables& tables, const TimeSelection& selection) {
  PickedClips picked;
  if (!selection.at_given && !selection.interval_given) return picked;
  picked.selected = true;
  // The names are read where the library keeps them: the query holds no
  // copy of a table.
  const HandedOutTexts names(tables.names);
  // The last clip has no successor whose start could bound it, so its stored end is passed along.
  const ClipSpans spans(names, TextAt(tables.ends, names.size() - 1), MaxClipFor(selection, names));
  picked.unplaced = spans.unplaced();
  if (selection.at_given) {
    // No clip at that time leaves `spans` empty while `selected` is true: the result is no rows,
    // not all rows.
    const ClipSpan* span = spans.At(selection.at);
    if (span != nullptr) picked.spans.push_back(*span);
  } else {
    picked.spans = spans.Overlapping(selection.from, selection.to);
  }
  return picked;
}

TimedRows::TimedRows(RowSource& inner, const PickedClips& picked, TimeForm form)
    : inner_(inner), picked_(picked), form_(form), columns_(inner.columns()) {
  // Filled before the span columns are appended, so its size stays the column count of `inner`;
  // Cells relies on that to find where span_start goes.
  for (const Column& column : columns_) is_time_.push_back(IsTimeColumn(column.name));
  if (picked_.selected) {
    columns_.push_back({"span_start", CellKind::kText});
    columns_.push_back({"span_end", CellKind::kText});
  }
  shown_.resize(columns_.size());
}

size_t TimedRows::row_count() const {
  return picked_.selected ? picked_.spans.size() : inner_.row_count();
}

void TimedRows::Cells(size_t row, std::vector<std::string_view>* cells) {
  // With a selection, `row` counts picked spans: if spans[0].entry is 5, row 0 reads row 5 of
  // `inner`.
  inner_.Cells(picked_.selected ? static_cast<size_t>(picked_.spans[row].entry) : row, cells);
  if (form_ != TimeForm::kRaw) {
    for (size_t i = 0; i < cells->size() && i < is_time_.size(); ++i) {
      if (!is_time_[i]) continue;
      // The text is stored in `shown_` before the cell is pointed at it, since a view of the
      // temporary string would dangle.
      shown_[i] = ShowStamp(std::string((*cells)[i]), form_);
      (*cells)[i] = shown_[i];
    }
  }
  if (picked_.selected) {
    const size_t first = is_time_.size();
    shown_[first] = ShowTime(picked_.spans[row].start, form_);
    shown_[first + 1] = ShowTime(picked_.spans[row].end, form_);
    // Brings the row to exactly the columns of `inner`, so that the two span cells land under
    // their headings.
    cells->resize(first);
    cells->emplace_back(shown_[first]);
    cells->emplace_back(shown_[first + 1]);
  }
}

// A clip without a host path, or one the list writer leaves out, does not stop the work: the other
// pieces are still written and the exit status becomes kExitFailed.
int WriteIntervalConcat(const std::string& command, const HandedOutTables& tables,
                        const PickedClips& picked, const TimeSelection& selection, std::FILE* out) {
  const int32_t count = tables.clips();
  // Every piece names its file by an absolute path: a relative one would be
  // read from wherever the list is saved, not from where the library reads
  // the clip.
  std::vector<std::string> host_paths(static_cast<size_t>(count));
  int status = kExitOk;
  for (const ClipSpan& span : picked.spans) {
    const std::string path(TextAt(tables.paths, span.entry));
    const std::string host_path = platform::Platform::Default().HostPath(path);
    // Indexed by table entry, not by position among the picked spans. An empty path marks a clip
    // to leave out.
    host_paths[static_cast<size_t>(span.entry)] =
        host_path.empty() ? std::string() : FromWorkingFolder(host_path);
    if (host_paths[static_cast<size_t>(span.entry)].empty()) {
      ReportError(command, "no file here for clip " +
                               std::string(TextAt(tables.names, span.entry)) +
                               ", left out: " + PathForUser(path));
      status = kExitFailed;
    }
  }
  std::vector<ConcatPiece> pieces;
  for (ConcatPiece& piece : ConcatPieces(picked.spans, host_paths, selection.from, selection.to)) {
    // Clips with an empty path were reported above, so they are dropped here without a second
    // message.
    if (!piece.path.empty()) pieces.push_back(std::move(piece));
  }
  std::vector<std::string> left_out;
  const std::string text = WriteConcatList(pieces, &left_out);
  for (const std::string& why : left_out) ReportError(command, why + ", left out");
  if (!left_out.empty()) status = kExitFailed;
  // fwrite may only fill the buffer; the flush brings out a failure such as a full disk while it
  // can still be reported.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    ReportError(command, "cannot write the concat list: " + LastErrorReason());
    return kExitFailed;
  }
  return status;
}

}  // namespace torvane::tool
