// Helpers of the tests of lock places between users: acting as a throw-away
// user, running the tool as one, and the child helpers that load or squat a
// lock place as one. POSIX only.
#ifndef _WIN32

#include "live/lock_place_users.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "exports/camera_calls.h"
#include "live/tool_path.h"
#include "platform/posix/lock_place.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/started_library.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace torvane::testing {
namespace {

// A recorder run that takes longer is ended, so that a hung one never
// outlives the test.
constexpr unsigned kToolSeconds = 60;

}  // namespace

bool BecomeUser(uid_t uid, gid_t group) {
  return setgroups(group != 0 ? 1 : 0, &group) == 0 && setgid(static_cast<gid_t>(uid)) == 0 &&
         setuid(uid) == 0;
}

uid_t ParseUid(const std::string& text) { return static_cast<uid_t>(std::stoul(text)); }

std::string PrivatePlaceOf(uid_t uid) { return "/dev/shm/torvane-" + std::to_string(uid); }

int RunTool(const std::vector<std::string>& args, const std::string& output) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    alarm(kToolSeconds);
    const std::string tool = ToolPath();
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> LinesWith(const std::string& path, const std::string& text) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// As user args[0], with its default lock place: a full load of camera 1
// from a database of one clip, then the recorder appending a clip to
// camera 2. Writes "loaded" or "not loaded", "problem: " and the platform's
// reason, "record: exit N", then one "said: " line for each line of the
// recorder's output and each lock line of the debugger output.
TORVANE_TEST_HELPER(load_as_user) {
  if (args.size() != 1 || !BecomeUser(ParseUid(args[0]))) {
    std::cout << "cannot become the user" << std::endl;
    return 1;
  }
  unsetenv(platform::kLockPlaceVariable);
  TempDir dir;  // the user's own
  const std::string debug = dir.HostPath("debug.txt");
  setenv("TORVANE_DEBUG_OUTPUT", debug.c_str(), 1);
  RecordFields record;
  record.stamp = "20150302143005250";
  record.directory = dir.WinPath("Rec");
  dir.WriteFile("Cam1.db", DbBuilder().AppendRecord(record).Bytes());

  TestPlatform platform(platform::Platform::Default());
  platform.set_dom(dir.win());
  {
    StartedLibrary state(platform);
    std::cout << (exports::LoadDB(state, 0, 0, 1) ? "loaded" : "not loaded") << std::endl;
    std::cout << "problem: " << platform.NamedMutexProblem() << std::endl;
  }
  const std::string output = dir.HostPath("record.txt");
  std::cout << "record: exit "
            << RunTool({"record", "--db-dir", dir.host(), "--camera", "2"}, output) << std::endl;
  for (const std::string& line : LinesWith(output, "")) std::cout << "said: " << line << std::endl;
  for (const std::string& line : LinesWith(debug, "Torvane lock:")) {
    std::cout << "said: " << line << std::endl;
  }
  return 0;
}

namespace {

// Makes an object that a squatter leaves where a lock object would go: a
// file everybody may write, under a lock of its own (the flock that used to
// keep the loads waiting for ever). Keeps it open: the flock stays held until
// the helper ends.
bool PlantHeldObject(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  return fd >= 0 && fchmod(fd, 0666) == 0 && flock(fd, LOCK_EX) == 0;
}

}  // namespace

// As user args[0], takes the lock place args[1] in the way args[2] names
// ("file", "held file", "FIFO", "link", "folder", "open folder"); args[3]
// is the object name a lock would have in it, args[4] a folder the helper
// may make for itself. Writes "squatted" (or what failed), then keeps what
// it holds until its input ends or says "exit".
TORVANE_TEST_HELPER(squat_lock_place) {
  if (args.size() != 5 || !BecomeUser(ParseUid(args[0]))) {
    std::cout << "cannot become the squatter" << std::endl;
    return 1;
  }
  const std::string& place = args[1];
  const std::string& how = args[2];
  const std::string object = "/" + args[3];
  const std::string& own = args[4];
  bool done = false;
  if (how == "file") {
    int fd = open(place.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    done = fd >= 0 && fchmod(fd, 0666) == 0;
  } else if (how == "held file") {
    done = PlantHeldObject(place);
  } else if (how == "FIFO") {
    done = mkfifo(place.c_str(), 0666) == 0 && chmod(place.c_str(), 0666) == 0;
  } else if (how == "link") {
    // To a folder that looks like a place, with a held object in it.
    done = mkdir(own.c_str(), 0700) == 0 && chmod(own.c_str(), 0777) == 0 &&
           PlantHeldObject(own + object) && symlink(own.c_str(), place.c_str()) == 0;
  } else if (how == "folder") {
    done = mkdir(place.c_str(), 0700) == 0 && chmod(place.c_str(), 0777) == 0 &&
           PlantHeldObject(place + object);
  } else if (how == "open folder") {
    // The user's own folder, left open to everybody.
    done = PlantHeldObject(place + object);
  }
  std::cout << (done ? "squatted" : "could not squat") << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "exit";) {
  }
  return 0;
}

uid_t FreeUid(uid_t from) {
  for (uid_t uid = from; uid < from + 1000; ++uid) {
    struct stat info;
    if (getpwuid(uid) == nullptr && getgrgid(static_cast<gid_t>(uid)) == nullptr &&
        lstat(PrivatePlaceOf(uid).c_str(), &info) != 0) {
      return uid;
    }
  }
  return 0;
}

void RemoveAll(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace torvane::testing

#endif  // _WIN32
