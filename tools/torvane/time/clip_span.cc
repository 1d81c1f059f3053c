#include "time/clip_span.h"

#include <algorithm>
#include <cstddef>

#include "clips/stamp.h"

namespace torvane::tool {

namespace {

// The distinct starts of the names that are stamps, ascending.
std::vector<int64_t> DistinctStarts(const TextTable& names) {
  std::vector<int64_t> starts;
  starts.reserve(static_cast<size_t>(names.size()));
  for (int32_t i = 0; i < names.size(); ++i) {
    int64_t start = 0;
    if (clips::ParseStamp(names.at(i), &start)) starts.push_back(start);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

bool StartsBefore(const ClipSpan& a, const ClipSpan& b) { return a.start < b.start; }

// The end of the first clip of a start, which covers time: the next later
// start, or for the table's last clip its probed end, at most `max_clip`.
struct SpanEnds {
  int32_t last_entry = -1;  // of the table
  bool has_probed_end = false;
  int64_t probed_end = 0;
  int64_t max_clip = kNoMaxClip;

  SpanEnds(int32_t count, std::string_view last_end, int64_t max_clip_length)
      : last_entry(count - 1), max_clip(max_clip_length) {
    has_probed_end = clips::ParseStamp(last_end, &probed_end);
  }

  void Close(ClipSpan* span, bool has_next, int64_t next_start) const {
    int64_t end = span->start;
    if (span->entry == last_entry) {
      if (has_probed_end && probed_end > span->start) end = probed_end;
      if (has_next) end = std::min(end, next_start);
    } else if (has_next) {
      end = next_start;
    }
    if (max_clip != kNoMaxClip && end - span->start > max_clip) {
      end = span->start + max_clip;
      span->capped = true;
    }
    span->end = end;
  }
};

// The stamped names of a table are in time order.
bool InTimeOrder(const TextTable& names) {
  bool any = false;
  int64_t previous = 0;
  for (int32_t i = 0; i < names.size(); ++i) {
    int64_t start = 0;
    if (!clips::ParseStamp(names.at(i), &start)) continue;
    if (any && start < previous) return false;
    any = true;
    previous = start;
  }
  return true;
}

// ForEachSpan of a table in time order: the clips of one start are
// neighbours in the table (between names that are no stamps), the first
// covering time up to the next start, the others none.
UnplacedClips VisitInOrder(const TextTable& names, std::string_view last_end, int64_t max_clip,
                           const std::function<void(const ClipSpan&)>& visit) {
  const SpanEnds ends(names.size(), last_end, max_clip);
  UnplacedClips unplaced;
  ClipSpan first;        // of the start being read
  int32_t run_end = -1;  // the table entry after the last of that start
  auto visit_run = [&](bool has_next, int64_t next_start) {
    ends.Close(&first, has_next, next_start);
    visit(first);
    for (int32_t i = first.entry + 1; i < run_end; ++i) {
      ClipSpan other;
      other.entry = i;
      if (clips::ParseStamp(names.at(i), &other.start)) {
        other.end = other.start;
        visit(other);
      }
    }
  };
  for (int32_t i = 0; i < names.size(); ++i) {
    int64_t start = 0;
    if (!clips::ParseStamp(names.at(i), &start)) {
      if (unplaced.count++ == 0) unplaced.first = i;
      continue;
    }
    if (run_end >= 0 && start == first.start) {
      run_end = i + 1;
      continue;
    }
    if (run_end >= 0) visit_run(true, start);
    first = ClipSpan();
    first.start = start;
    first.entry = i;
    run_end = i + 1;
  }
  if (run_end >= 0) visit_run(false, 0);
  return unplaced;
}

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
    if (!clips::ParseStamp(names.at(i), &span.start)) {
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
  const SpanEnds ends(count, last_end, max_clip);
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
    ends.Close(&span, has_next, next_start);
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

UnplacedClips ForEachSpan(const TextTable& names, std::string_view last_end, int64_t max_clip,
                          const std::function<void(const ClipSpan&)>& visit) {
  if (InTimeOrder(names)) return VisitInOrder(names, last_end, max_clip, visit);
  const ClipSpans spans(names, last_end, max_clip);
  for (const ClipSpan& span : spans.spans()) visit(span);
  UnplacedClips unplaced;
  unplaced.count = static_cast<int64_t>(spans.unplaced().size());
  if (unplaced.count > 0) unplaced.first = spans.unplaced()[0];
  return unplaced;
}

}  // namespace torvane::tool
