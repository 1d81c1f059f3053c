/*
 * Packs one slot's tables into small fixed-size records and rebuilds the texts on request. The
 * constructor derives the spans and bars from the clip names, then CopyClips stores each name as a
 * time and each path as a shared form, and keeps verbatim what does not fit that pattern. Name,
 * Start, End and Path undo this, each falling back on the simpler text unless a flag or marker
 * sends it to the odd maps. An entry number means the same clip in the tables, in clips_ and in
 * both maps.
 */
#include "serve/lane_snapshot.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "clips/stamp.h"
#include "library/clip_rows.h"

namespace torvane::tool {

namespace {

// Reserved as a marker, so usable form indices end at 65,534.
constexpr uint16_t kNoForm = std::numeric_limits<uint16_t>::max();

// The stamp's milliseconds when the text is a stamp that reads back as
// itself.
bool ExactStamp(std::string_view text, int64_t* milliseconds) {
  std::string again;
  const std::string whole(text);
  // Only a text that formatting gives back unchanged can be dropped and rebuilt from its time; one
  // that merely parses would come back altered.
  return clips::ParseStamp(whole, milliseconds) && clips::FormatStamp(*milliseconds, &again) &&
         again == whole;
}

std::vector<std::string> NamesOf(const HandedOutTables& tables) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(tables.clips()));
  for (int32_t i = 0; i < tables.clips(); ++i) names.emplace_back(TextAt(tables.names, i));
  return names;
}

std::string LastEnd(const HandedOutTables& tables) {
  return std::string(TextAt(tables.ends, tables.clips() - 1));
}

}  // namespace

// Delegates so that the names are copied out of the tables once and then serve the spacing, the
// spans and the records alike.
LaneSnapshot::LaneSnapshot(int32_t camera, int32_t sub_index, const HandedOutTables& tables,
                           std::vector<int64_t> removed, int64_t max_clip)
    : LaneSnapshot(camera, sub_index, tables, std::move(removed), max_clip, NamesOf(tables)) {}

// Members are initialised in the order the class declares them, and that order matters here:
// spans_ takes max_clip_, and bars_ is made from spans_.
LaneSnapshot::LaneSnapshot(int32_t camera, int32_t sub_index, const HandedOutTables& tables,
                           std::vector<int64_t> removed, int64_t max_clip,
                           const std::vector<std::string>& names)
    : camera_(camera),
      sub_index_(sub_index),
      max_clip_(max_clip != kNoMaxClip ? max_clip : MedianClipSpacing(names)),
      spans_(names, LastEnd(tables), max_clip_),
      bars_(MergeSpans(spans_.spans(), kEarliest, kLatest)),
      removed_(std::move(removed)) {
  // CoverageOf searches these by halving and groups neighbours, so they must ascend.
  std::sort(removed_.begin(), removed_.end());
  CopyClips(tables, names);
}

uint16_t LaneSnapshot::PathFormOf(std::string_view path, std::string_view name) {
  // The last occurrence is taken, so a folder that repeats the clip's name stays in `before`. For
  // name "N1" the path "dir/N1.mp4" splits at 4 into "dir/" and ".mp4", and "dir/N2.mp4" for "N2"
  // gives the same form.
  const size_t at = name.empty() ? std::string_view::npos : path.rfind(name);
  PathForm form;
  form.has_name = at != std::string_view::npos;
  form.before = std::string(form.has_name ? path.substr(0, at) : path);
  if (form.has_name) form.after = std::string(path.substr(at + name.size()));
  // Most clips share the form of the clip before.
  for (size_t i = path_forms_.size(); i-- > 0 && i + 8 >= path_forms_.size();) {
    // Only the last eight forms are compared: with ten kept, i runs from 9 down to 2. An older
    // form that comes back is stored again, which costs an index but still reads back right.
    const PathForm& known = path_forms_[i];
    if (known.has_name == form.has_name && known.before == form.before &&
        known.after == form.after) {
      return static_cast<uint16_t>(i);
    }
  }
  if (path_forms_.size() >= kNoForm) return kNoForm;
  path_forms_.push_back(std::move(form));
  return static_cast<uint16_t>(path_forms_.size() - 1);
}

void LaneSnapshot::CopyClips(const HandedOutTables& tables, const std::vector<std::string>& names) {
  clips_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto entry = static_cast<int32_t>(i);
    const std::string_view start = TextAt(tables.starts, entry);
    const std::string_view end = TextAt(tables.ends, entry);
    Clip clip;
    // ExactStamp may have written a time before it answered false, so the marker has to be set
    // over it.
    if (!ExactStamp(names[i], &clip.name)) clip.name = kNotStamp;
    if (clip.name == kNotStamp || start != names[i]) clip.odd |= kOddStart;
    // The end is compared with the start, not with the name, because End falls back on Start. When
    // both differ from the name but equal each other, only kOddStart is set and End still finds
    // the right text.
    if (clip.name == kNotStamp || end != start) clip.odd |= kOddEnd;
    if (clip.name == kNotStamp || clip.odd != 0) {
      odd_texts_.emplace(entry, OddTexts{names[i], std::string(start), std::string(end)});
    }
    const std::string_view path = TextAt(tables.paths, entry);
    clip.path_form = PathFormOf(path, names[i]);
    // No form was left for this path, so it is kept whole, and Path looks here before it touches
    // path_forms_.
    if (clip.path_form == kNoForm) odd_paths_.emplace(entry, std::string(path));
    clip.offset = static_cast<uint32_t>(NumberAt(tables.offsets, entry));
    clip.kind = static_cast<uint8_t>(NumberAt(tables.kinds, entry));
    clips_.push_back(clip);
  }
}

std::string LaneSnapshot::Name(int32_t entry) const {
  const Clip& clip = clips_[static_cast<size_t>(entry)];
  if (clip.name == kNotStamp) return odd_texts_.at(entry).name;
  std::string text;
  clips::FormatStamp(clip.name, &text);
  return text;
}

std::string LaneSnapshot::Start(int32_t entry) const {
  const Clip& clip = clips_[static_cast<size_t>(entry)];
  return (clip.odd & kOddStart) != 0 ? odd_texts_.at(entry).start : Name(entry);
}

std::string LaneSnapshot::End(int32_t entry) const {
  const Clip& clip = clips_[static_cast<size_t>(entry)];
  return (clip.odd & kOddEnd) != 0 ? odd_texts_.at(entry).end : Start(entry);
}

std::string LaneSnapshot::Path(int32_t entry) const {
  const Clip& clip = clips_[static_cast<size_t>(entry)];
  if (clip.path_form == kNoForm) return odd_paths_.at(entry);
  const PathForm& form = path_forms_[clip.path_form];
  // The name goes back in where PathFormOf cut it out; without one, `before` is already the whole
  // path.
  return form.has_name ? form.before + Name(entry) + form.after : form.before;
}

int32_t LaneSnapshot::Find(const std::string& name) const {
  int64_t time = 0;
  // A text that parses but reads back differently is not looked up by time, or it would find a
  // clip whose name is written otherwise.
  if (ExactStamp(name, &time)) {
    // Spans are ordered by start, the name's time; among equal starts the
    // first in table order comes first.
    const std::vector<ClipSpan>& spans = spans_.spans();
    auto at = std::lower_bound(spans.begin(), spans.end(), time,
                               [](const ClipSpan& span, int64_t t) { return span.start < t; });
    if (at != spans.end() && at->start == time) return at->entry;
    return -1;
  }
  for (const auto& [entry, odd] : odd_texts_) {
    if (odd.name == name && clips_[static_cast<size_t>(entry)].name == kNotStamp) return entry;
  }
  return -1;
}

std::vector<std::pair<uint32_t, std::string>> LaneSnapshot::Keys() const {
  std::vector<std::pair<uint32_t, std::string>> keys;
  keys.reserve(clips_.size());
  for (size_t i = 0; i < clips_.size(); ++i) {
    // The position in the answer is the entry number; SortedKeys in the loader relies on that.
    keys.emplace_back(clips_[i].offset, Name(static_cast<int32_t>(i)));
  }
  return keys;
}

}  // namespace torvane::tool
