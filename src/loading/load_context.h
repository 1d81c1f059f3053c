// What a load needs of the library beside the slot it fills: where clip
// files are found, the clip probe, the platform and the database mode.
#ifndef TORVANE_LOADING_LOAD_CONTEXT_H_
#define TORVANE_LOADING_LOAD_CONTEXT_H_

#include <cstdint>

#include "clips/clip_probe.h"
#include "config/locations.h"
#include "platform/platform.h"

namespace torvane::loading {

struct LoadContext {
  config::Locations& locations;
  clips::ClipProbe& probe;
  platform::Platform& platform;
  uint16_t mode;  // the database mode
};

}  // namespace torvane::loading

#endif  // TORVANE_LOADING_LOAD_CONTEXT_H_
