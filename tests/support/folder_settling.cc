#include "support/folder_settling.h"

#include <chrono>
#include <thread>

#ifndef _WIN32
#include "platform/posix/folder_index.h"
#endif

namespace torvane::testing {

void WaitForFoldersToSettle() {
#ifndef _WIN32
  // A little more than the backend asks, for the coarse clock that stamps
  // file times.
  std::this_thread::sleep_for(std::chrono::seconds(platform::kSettledSeconds) +
                              std::chrono::milliseconds(300));
#endif
}

}  // namespace torvane::testing
