// The library's version, as the header it was built with states it.
#include "torvane/torvane.h"

extern "C" TORVANE_API uint32_t TORVANE_CALL TorvaneVersion(void) { return TORVANE_VERSION_NUMBER; }
