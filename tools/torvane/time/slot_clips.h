// One slot's clips copied out of the six tables that GetDBArray hands out,
// so that the tool can keep them across the next load of the slot.
#ifndef TORVANE_TOOLS_TORVANE_TIME_SLOT_CLIPS_H_
#define TORVANE_TOOLS_TORVANE_TIME_SLOT_CLIPS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::tool {

struct SlotClips {
  std::vector<std::string> names;
  std::vector<uint8_t> kinds;
  std::vector<std::string> starts;
  std::vector<std::string> ends;
  std::vector<uint32_t> offsets;
  std::vector<std::string> paths;

  size_t size() const { return names.size(); }
  // The end-time entry of the last clip, "" without clips.
  std::string last_end() const { return ends.empty() ? std::string() : ends.back(); }
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_TIME_SLOT_CLIPS_H_
