// The test programs' entry point. A program re-runs itself as a helper
// process through a private switch, handled before GoogleTest starts; the
// program (not a helper, which shares its parent's) takes a lock place of its
// own; on Windows the AVI file library is initialised here, as a calling
// program does.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/lock_place_for_tests.h"

#ifdef _WIN32
#include <windows.h>
#include <vfw.h>
#endif

int main(int argc, char** argv) {
  int helper_status = 0;
  if (torvane::testing::RunHelperIfAsked(argc, argv, &helper_status)) return helper_status;
  torvane::testing::UseLockPlaceOfItsOwn();
#ifdef _WIN32
  AVIFileInit();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
#ifdef _WIN32
  AVIFileExit();
#endif
  return status;
}
