/*
 * Answers questions about an interval by binary search in the lane's sorted vectors, then works
 * only on what lies inside it. CoverageOf joins bars and counts removed stamps by the width of a
 * bucket; ClipsBetween cuts one page out of the overlapping spans.
 */
#include "serve/lane_queries.h"

#include <algorithm>

namespace torvane::tool {

Coverage CoverageOf(const LaneSnapshot& lane, int64_t from, int64_t to, int64_t buckets) {
  Coverage coverage;
  // Rounded up, so that `buckets` of them reach `to`.
  const uint64_t length = static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
  const uint64_t count = static_cast<uint64_t>(buckets);
  // From 0 to 1000 in 3 buckets: 1000 / 3 is 333 with a remainder, so a bucket is 334 and three of
  // them reach 1002.
  coverage.bucket = static_cast<int64_t>(length / count + (length % count != 0 ? 1 : 0));
  const std::vector<TimelineBar>& bars = lane.bars();
  // Bars do not overlap, so their ends are in order too.
  auto bar = std::upper_bound(bars.begin(), bars.end(), from,
                              [](int64_t t, const TimelineBar& b) { return t < b.end; });
  for (; bar != bars.end() && bar->start < to; ++bar) {
    const int64_t start = std::max(bar->start, from);
    const int64_t end = std::min(bar->end, to);
    auto& stretches = coverage.stretches;
    // With a bucket of 334, bars [0, 100) and [300, 400) are 200 apart and make one stretch [0,
    // 400) with 200 covered; a next bar starting at 734 opens a new stretch.
    if (!stretches.empty() && start - stretches.back().end < coverage.bucket) {
      stretches.back().end = end;
      stretches.back().covered += end - start;
      stretches.back().clips += bar->clips;
    } else {
      stretches.push_back({start, end, end - start, bar->clips});
    }
  }
  const std::vector<int64_t>& removed = lane.removed();
  for (auto at = std::lower_bound(removed.begin(), removed.end(), from);
       at != removed.end() && *at < to; ++at) {
    // Buckets are counted from `from`. The stamps ascend, so only the last mark can share this
    // one's bucket.
    const int64_t bucket = (*at - from) / coverage.bucket;
    if (!coverage.removed.empty() &&
        (coverage.removed.back().at - from) / coverage.bucket == bucket) {
      ++coverage.removed.back().count;
    } else {
      coverage.removed.push_back({*at, 1});
    }
  }
  return coverage;
}

ClipPage ClipsBetween(const LaneSnapshot& lane, int64_t from, int64_t to, int64_t skip,
                      int64_t limit) {
  ClipPage page;
  const std::vector<ClipSpan>& spans = lane.spans().spans();
  auto by_start = [](const ClipSpan& span, int64_t t) { return span.start < t; };
  auto first = std::lower_bound(spans.begin(), spans.end(), from, by_start);
  // Spans do not overlap: only the one before can run into the interval.
  if (first != spans.begin() && std::prev(first)->end > from) --first;
  const auto last = std::lower_bound(first, spans.end(), to, by_start);
  page.total = last - first;
  if (skip >= page.total) return page;
  const auto begin = first + skip;
  // Comparing the distance first keeps the end of the page within the range: of 10 clips with skip
  // 8 and limit 5, the page holds 2.
  const auto end = last - begin > limit ? begin + limit : last;
  page.spans.assign(begin, end);
  return page;
}

}  // namespace torvane::tool
