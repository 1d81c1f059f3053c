/*
 * Works out the time spans of one slot's copied clips.
 */
#include "time/slot_clips.h"

namespace torvane::tool {

ClipSpans SpansOf(const SlotClips& clips, int64_t max_clip) {
  return ClipSpans(clips.names, clips.last_end(), max_clip);
}

}  // namespace torvane::tool
