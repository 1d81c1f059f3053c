// Waiting for folders to settle, for tests of look-ups that a backend may
// answer from what it read of a folder earlier.
#ifndef TORVANE_TESTS_SUPPORT_FOLDER_SETTLING_H_
#define TORVANE_TESTS_SUPPORT_FOLDER_SETTLING_H_

namespace torvane::testing {

// Returns once every folder changed before the call has settled for this
// build's backend: the POSIX backend keeps what it read of a folder only
// when the folder's last change lies kSettledSeconds back; the Win32
// backend keeps nothing, so it returns at once there.
void WaitForFoldersToSettle();

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_FOLDER_SETTLING_H_
