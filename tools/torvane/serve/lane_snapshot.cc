#include "lane_snapshot.h"

#include <algorithm>
#include <map>
#include <utility>

#include "stamp.h"

namespace torvane::tool {

namespace {

// The stamp's milliseconds when the text is a stamp that reads back as
// itself.
bool ExactStamp(const std::string& text, int64_t* milliseconds) {
  std::string again;
  return ParseStamp(text, milliseconds) && FormatStamp(*milliseconds, &again) && again == text;
}

int64_t MaxClipOf(const SlotClips& clips, int64_t max_clip) {
  return max_clip != kNoMaxClip ? max_clip : MedianClipSpacing(clips.names);
}

}  // namespace

LaneSnapshot::LaneSnapshot(int32_t camera, int32_t sub_index, const SlotClips& clips,
                           std::vector<int64_t> removed, int64_t max_clip)
    : camera_(camera),
      sub_index_(sub_index),
      max_clip_(MaxClipOf(clips, max_clip)),
      spans_(clips.names, clips.last_end(), max_clip_),
      bars_(MergeSpans(spans_.spans(), kEarliest, kLatest)),
      removed_(std::move(removed)) {
  std::sort(removed_.begin(), removed_.end());
  std::map<std::pair<std::string, std::string>, uint32_t> forms;
  clips_.reserve(clips.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    Clip clip;
    OddTexts odd;
    bool is_odd = false;
    const std::pair<const std::string*, int64_t*> texts[] = {{&clips.names[i], &clip.name},
                                                             {&clips.starts[i], &clip.start},
                                                             {&clips.ends[i], &clip.end}};
    for (const auto& [text, stamp] : texts) {
      if (!ExactStamp(*text, stamp)) {
        *stamp = kNotStamp;
        is_odd = true;
      }
    }
    if (is_odd) {
      odd = {clips.names[i], clips.starts[i], clips.ends[i]};
      odd_texts_.emplace(static_cast<int32_t>(i), std::move(odd));
    }
    const std::string& path = clips.paths[i];
    const size_t at = clips.names[i].empty() ? std::string::npos : path.rfind(clips.names[i]);
    PathForm form;
    form.has_name = at != std::string::npos;
    form.before = form.has_name ? path.substr(0, at) : path;
    if (form.has_name) form.after = path.substr(at + clips.names[i].size());
    auto key = std::make_pair(form.has_name ? form.before : "\n" + form.before, form.after);
    auto found = forms.find(key);
    if (found == forms.end()) {
      found = forms.emplace(key, static_cast<uint32_t>(path_forms_.size())).first;
      path_forms_.push_back(std::move(form));
    }
    clip.path_form = found->second;
    clip.offset = clips.offsets[i];
    clip.kind = clips.kinds[i];
    clips_.push_back(clip);
  }
}

std::string LaneSnapshot::Text(int64_t stamp, int32_t entry, std::string OddTexts::*odd) const {
  if (stamp == kNotStamp) return odd_texts_.at(entry).*odd;
  std::string text;
  FormatStamp(stamp, &text);
  return text;
}

std::string LaneSnapshot::Name(int32_t entry) const {
  return Text(clips_[static_cast<size_t>(entry)].name, entry, &OddTexts::name);
}

std::string LaneSnapshot::Start(int32_t entry) const {
  return Text(clips_[static_cast<size_t>(entry)].start, entry, &OddTexts::start);
}

std::string LaneSnapshot::End(int32_t entry) const {
  return Text(clips_[static_cast<size_t>(entry)].end, entry, &OddTexts::end);
}

std::string LaneSnapshot::Path(int32_t entry) const {
  const PathForm& form = path_forms_[clips_[static_cast<size_t>(entry)].path_form];
  return form.has_name ? form.before + Name(entry) + form.after : form.before;
}

int32_t LaneSnapshot::Find(const std::string& name) const {
  int64_t time = 0;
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
    keys.emplace_back(clips_[i].offset, Name(static_cast<int32_t>(i)));
  }
  return keys;
}

}  // namespace torvane::tool
