// The questions the server answers about one lane, over its snapshot: the
// coverage between two times in at most N buckets, and the clips between
// two times a page at a time.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_LANE_QUERIES_H_
#define TORVANE_TOOLS_TORVANE_SERVE_LANE_QUERIES_H_

#include <cstdint>
#include <vector>

#include "serve/lane_snapshot.h"
#include "time/clip_span.h"

namespace torvane::tool {

// A stretch of covered time: the bars of the lane within it, joined where
// the gap between them is shorter than a bucket.
struct CoveredStretch {
  int64_t start = 0;
  int64_t end = 0;
  int64_t covered = 0;  // milliseconds the clips cover, <= end - start
  int64_t clips = 0;    // of the bars joined (a bar cut by the interval counts whole)
};

// Removed clips whose stamps fall in one bucket.
struct RemovedMark {
  int64_t at = 0;  // the first of them
  int64_t count = 0;
};

struct Coverage {
  int64_t bucket = 0;  // milliseconds of one bucket
  std::vector<CoveredStretch> stretches;
  std::vector<RemovedMark> removed;
};

// The coverage of [from, to) in at most `buckets` stretches: a gap at
// least one bucket long is kept as a gap, shorter ones are inside a
// stretch (its `covered` tells how much). REQUIRES: from < to, buckets >= 1.
Coverage CoverageOf(const LaneSnapshot& lane, int64_t from, int64_t to, int64_t buckets);

// The clips whose spans overlap [from, to), as ClipSpans::Overlapping
// finds them: `total` of them, and up to `limit` from the `skip`-th on.
struct ClipPage {
  int64_t total = 0;
  std::vector<ClipSpan> spans;
};
ClipPage ClipsBetween(const LaneSnapshot& lane, int64_t from, int64_t to, int64_t skip,
                      int64_t limit);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_LANE_QUERIES_H_
