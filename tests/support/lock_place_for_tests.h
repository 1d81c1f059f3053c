// The lock place of a test program. On POSIX every named mutex is a file of
// the lock place that outlives its processes, and the library never removes
// one; a test program therefore keeps its mutexes in a place of its own and
// removes it at its end, so that a test run leaves nothing behind and never
// meets the locks of another program running at the same time.
#ifndef TORVANE_TESTS_SUPPORT_LOCK_PLACE_FOR_TESTS_H_
#define TORVANE_TESTS_SUPPORT_LOCK_PLACE_FOR_TESTS_H_

namespace torvane::testing {

// POSIX: points TORVANE_LOCK_DIR at a fresh private folder (helper processes
// inherit it) and removes the folder with everything in it when the program
// ends; a TORVANE_LOCK_DIR set already is kept. Windows: nothing, since its
// mutexes go with their last handle. Called once, before the first test.
void UseLockPlaceOfItsOwn();

#ifndef _WIN32
// For a helper process that has taken on another user: the place it
// inherited belongs to the program's user, who alone may use it, so the
// helper gets a fresh one of its own as UseLockPlaceOfItsOwn makes it.
// Called at most once per process, instead of UseLockPlaceOfItsOwn.
void MakeLockPlaceOfItsOwn();
#endif

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_LOCK_PLACE_FOR_TESTS_H_
