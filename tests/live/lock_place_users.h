// Helpers of the tests of lock places between users. Registers the child
// helpers "load_as_user" and "squat_lock_place" (see the .cc). POSIX only.
#ifndef TORVANE_TESTS_LIVE_LOCK_PLACE_USERS_H_
#define TORVANE_TESTS_LIVE_LOCK_PLACE_USERS_H_
#ifndef _WIN32

#include <sys/types.h>

#include <string>
#include <vector>

namespace torvane::testing {

// Only a hung helper takes this long.
inline constexpr int kLineTimeoutMs = 20000;

// Takes on the user and group ids `uid`, with `group` as its one
// supplementary group when it is not 0.
bool BecomeUser(uid_t uid, gid_t group = 0);

uid_t ParseUid(const std::string& text);

// The place that user `uid` keeps its locks in by default.
std::string PrivatePlaceOf(uid_t uid);

// Runs the tool with `args` as the calling user, its output into the file
// `output`; answers its exit status, or -1 when it did not exit by itself.
int RunTool(const std::vector<std::string>& args, const std::string& output);

// The lines of a text file that contain `text`.
std::vector<std::string> LinesWith(const std::string& path, const std::string& text);

// A user id that no account has and no lock place stands for, from `from` on.
uid_t FreeUid(uid_t from);

void RemoveAll(const std::string& path);

// The ways of taking a lock place that the helper squat_lock_place knows.
struct Squat {
  const char* how;     // "" for none
  const char* found;   // the kind of object the reason names
  bool squatter_owns;  // else the user's own folder, open to everybody
};

inline constexpr Squat kSquats[] = {
    {"", "", false},
    {"file", "a file", true},
    {"held file", "a file", true},
    {"FIFO", "a FIFO", true},
    {"link", "a symbolic link", true},
    {"folder", "a folder", true},
    {"open folder", "a folder", false},
};

}  // namespace torvane::testing

#endif  // _WIN32
#endif  // TORVANE_TESTS_LIVE_LOCK_PLACE_USERS_H_
