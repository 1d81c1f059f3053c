// One lane of the recording (a camera's sub-index) as the server keeps it
// between two loads: a compact copy of the slot's tables, its clip spans,
// the bars they make and the removed clips' stamps. Immutable once built,
// so that any number of requests read it at once without the library.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_LANE_SNAPSHOT_H_
#define TORVANE_TOOLS_TORVANE_SERVE_LANE_SNAPSHOT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/handed_out_tables.h"
#include "output/timeline.h"
#include "time/clip_span.h"

namespace torvane::tool {

class LaneSnapshot {
 public:
  // Copies `tables` (one slot's, as GetDBArray hands them out); `removed`
  // are the stamps of the slot's removed clips; `max_clip` bounds the
  // spans (kNoMaxClip: the median spacing of the clips).
  LaneSnapshot(int32_t camera, int32_t sub_index, const HandedOutTables& tables,
               std::vector<int64_t> removed, int64_t max_clip);

  int32_t camera() const { return camera_; }
  int32_t sub_index() const { return sub_index_; }
  int64_t max_clip() const { return max_clip_; }
  size_t size() const { return clips_.size(); }
  const ClipSpans& spans() const { return spans_; }
  // Neighbouring spans without a gap as one bar, ordered by start.
  const std::vector<TimelineBar>& bars() const { return bars_; }
  const std::vector<int64_t>& removed() const { return removed_; }  // ascending

  // The entry's texts as the tables hold them. REQUIRES: entry < size().
  std::string Name(int32_t entry) const;
  std::string Start(int32_t entry) const;
  std::string End(int32_t entry) const;
  std::string Path(int32_t entry) const;  // Windows form, as handed out
  uint32_t Offset(int32_t entry) const { return clips_[static_cast<size_t>(entry)].offset; }
  uint8_t Kind(int32_t entry) const { return clips_[static_cast<size_t>(entry)].kind; }

  // The entry of the clip named `name` (the first of equal names), or -1.
  int32_t Find(const std::string& name) const;
  // What tells two loads of the slot apart: the clip's place in the file
  // and its name, as watch compares them.
  std::vector<std::pair<uint32_t, std::string>> Keys() const;

 private:
  // A clip's name is a stamp, kept as milliseconds; its start-time entry
  // is its name and its end-time entry its start, but where the flags say
  // otherwise: those texts, and a name that is not a stamp, are kept
  // verbatim in odd_texts_. 16 bytes a clip.
  static constexpr int64_t kNotStamp = kEarliest;
  static constexpr uint8_t kOddStart = 1;
  static constexpr uint8_t kOddEnd = 2;
  struct Clip {
    int64_t name = 0;
    uint32_t offset = 0;
    uint16_t path_form = 0;  // into path_forms_
    uint8_t kind = 0;
    uint8_t odd = 0;  // kOddStart, kOddEnd
  };
  // A clip path as the text around the clip's name in it: the clips of a
  // lane share a few forms.
  struct PathForm {
    std::string before;
    std::string after;
    bool has_name = false;  // false: `before` is the whole path
  };
  struct OddTexts {
    std::string name;
    std::string start;
    std::string end;
  };
  LaneSnapshot(int32_t camera, int32_t sub_index, const HandedOutTables& tables,
               std::vector<int64_t> removed, int64_t max_clip,
               const std::vector<std::string>& names);
  void CopyClips(const HandedOutTables& tables, const std::vector<std::string>& names);
  uint16_t PathFormOf(std::string_view path, std::string_view name);

  int32_t camera_;
  int32_t sub_index_;
  int64_t max_clip_;
  std::vector<Clip> clips_;
  std::vector<PathForm> path_forms_;  // at most 65,535; the last takes any other path
  std::unordered_map<int32_t, OddTexts> odd_texts_;
  std::unordered_map<int32_t, std::string> odd_paths_;  // of the clips past the forms
  ClipSpans spans_;
  std::vector<TimelineBar> bars_;
  std::vector<int64_t> removed_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_LANE_SNAPSHOT_H_
