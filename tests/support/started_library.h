// A library state started as the load hook starts it, for the tests, the
// benchmarks and the fuzz targets that drive the core without loading the
// library. Header only, so that each of them can use it without the rest
// of the test support.
#ifndef TORVANE_TESTS_SUPPORT_STARTED_LIBRARY_H_
#define TORVANE_TESTS_SUPPORT_STARTED_LIBRARY_H_

#include "app/library_state.h"
#include "platform/platform.h"

namespace torvane::testing {

// The library state over `platform` (which must outlive it), with
// InitInstance run; the state is used through the LibraryState it is.
class StartedLibrary final : public app::LibraryState {
 public:
  explicit StartedLibrary(platform::Platform& platform) : app::LibraryState(platform) {
    started_ = application().InitInstance();
  }

  // What InitInstance answered.
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_STARTED_LIBRARY_H_
