#include "time/clip_span.h"

#include <algorithm>
#include <cstddef>

#include "time/stamp.h"

namespace torvane::tool {

namespace {

// The distinct starts of the names that are stamps, ascending.
std::vector<int64_t> DistinctStarts(const TextTable& names) {
  std::vector<int64_t> starts;
  starts.reserve(static_cast<size_t>(names.size()));
  for (int32_t i = 0; i < names.size(); ++i) {
    int64_t start = 0;
    if (ParseStamp(names.at(i), &start)) starts.push_back(start);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

bool StartsBefore(const ClipSpan& a, const ClipSpan& b) { return a.start < b.start; }

}  // namespace

int64_t MedianClipSpacing(const TextTable& names) {
  std::vector<int64_t> starts = DistinctStarts(names);
  if (starts.size() < 2) return kNoMaxClip;
  // The spacings replace the starts in place: one table of times at most.
  for (size_t i = 0; i + 1 < starts.size(); ++i) starts[i] = starts[i + 1] - starts[i];
  starts.pop_back();
  auto middle = starts.begin() + static_cast<std::ptrdiff_t>((starts.size() - 1) / 2);
  std::nth_element(starts.begin(), middle, starts.end());
  return *middle;
}

int64_t MedianClipSpacing(const std::vector<std::string>& names) {
  return MedianClipSpacing(TextVector(names));
}

ClipSpans::ClipSpans(const std::vector<std::string>& names, const std::string& last_end,
                     int64_t max_clip)
    : ClipSpans(TextVector(names), last_end, max_clip) {}

ClipSpans::ClipSpans(const TextTable& names, std::string_view last_end, int64_t max_clip) {
  const int32_t count = names.size();
  spans_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ClipSpan span;
    span.entry = i;
    if (!ParseStamp(names.at(i), &span.start)) {
      unplaced_.push_back(i);
      continue;
    }
    span.end = span.start;
    spans_.push_back(span);
  }
  // Tables are in recording order, which is time order unless the
  // recorder's clock went back; the spans follow time. A table in order,
  // the usual case, needs no sort and none of its buffer.
  if (!std::is_sorted(spans_.begin(), spans_.end(), StartsBefore)) {
    std::stable_sort(spans_.begin(), spans_.end(), StartsBefore);
  }
  int64_t probed_end = 0;
  const bool has_probed_end = ParseStamp(last_end, &probed_end);
  bool has_next = false;
  int64_t next_start = 0;
  for (size_t k = spans_.size(); k-- > 0;) {
    ClipSpan& span = spans_[k];
    if (k + 1 < spans_.size() && spans_[k + 1].start > span.start) {
      has_next = true;
      next_start = spans_[k + 1].start;
    }
    // Of clips with equal starts only the first in table order covers time.
    if (k > 0 && spans_[k - 1].start == span.start) continue;
    int64_t end = span.start;
    if (span.entry == count - 1) {
      if (has_probed_end && probed_end > span.start) end = probed_end;
      if (has_next) end = std::min(end, next_start);
    } else if (has_next) {
      end = next_start;
    }
    if (max_clip != kNoMaxClip && end - span.start > max_clip) {
      end = span.start + max_clip;
      span.capped = true;
    }
    span.end = end;
  }
}

const ClipSpan* ClipSpans::At(int64_t time) const {
  auto after = std::upper_bound(spans_.begin(), spans_.end(), time,
                                [](int64_t t, const ClipSpan& span) { return t < span.start; });
  if (after == spans_.begin()) return nullptr;
  size_t k = static_cast<size_t>(after - spans_.begin()) - 1;
  // Spans never overlap, so only the first clip of the last start at or
  // before `time` can cover it.
  while (k > 0 && spans_[k - 1].start == spans_[k].start) --k;
  return spans_[k].end > time ? &spans_[k] : nullptr;
}

std::vector<ClipSpan> ClipSpans::Overlapping(int64_t from, int64_t to) const {
  std::vector<ClipSpan> result;
  auto after = std::upper_bound(spans_.begin(), spans_.end(), from,
                                [](int64_t t, const ClipSpan& span) { return t < span.start; });
  size_t k = static_cast<size_t>(after - spans_.begin());
  // Back to the first clip of the last start at or before `from`: the one
  // clip that can have started earlier and still run into the interval.
  if (k > 0) {
    --k;
    while (k > 0 && spans_[k - 1].start == spans_[k].start) --k;
  }
  for (; k < spans_.size() && spans_[k].start < to; ++k) {
    const ClipSpan& span = spans_[k];
    bool empty = span.start == span.end;
    if (span.end > from || (empty && span.start >= from)) result.push_back(span);
  }
  return result;
}

}  // namespace torvane::tool
