// Another local user takes a user's lock place before the user's first lock,
// in every way the system lets one user make a name where another user's
// locks would go. The user's loads and recorder fail at once and say why;
// none waits. Needs root, to act as two throw-away users; POSIX only.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "live/tool_path.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/testing.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/started_library.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace torvane::testing {
namespace {

// Only a hung helper takes this long.
constexpr int kLineTimeoutMs = 20000;
// A recorder run that takes longer is ended, so that a hung one never
// outlives the test.
constexpr unsigned kToolSeconds = 60;

// Takes on the user and group ids `uid`, without supplementary groups.
bool BecomeUser(uid_t uid) {
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 && setuid(uid) == 0;
}

uid_t ParseUid(const std::string& text) { return static_cast<uid_t>(std::stoul(text)); }

// The place that user `uid` keeps its locks in by default.
std::string PrivatePlaceOf(uid_t uid) { return "/dev/shm/torvane-" + std::to_string(uid); }

// Runs the tool with `args` as the calling user, its output into the file
// `output`; answers its exit status, or -1 when it did not exit by itself.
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

// The lines of a text file that contain `text`.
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

// Makes an object that a squatter leaves where a lock object would go: a
// file everybody may write, under a lock of its own (the flock that used to
// keep the loads waiting for ever). Keeps it open: the flock stays held until
// the helper ends.
bool PlantHeldObject(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  return fd >= 0 && fchmod(fd, 0666) == 0 && flock(fd, LOCK_EX) == 0;
}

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

// A user id that no account has and no lock place stands for, from `from` on.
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

struct Squat {
  const char* how;     // "" for none
  const char* found;   // the kind of object the reason names
  bool squatter_owns;  // else the user's own folder, open to everybody
};

const Squat kSquats[] = {
    {"", "", false},
    {"file", "a file", true},
    {"held file", "a file", true},
    {"FIFO", "a FIFO", true},
    {"link", "a symbolic link", true},
    {"folder", "a folder", true},
    {"open folder", "a folder", false},
};

TEST(LockPlaceSquatTest, TheUsersLoadsAndRecorderFailAtOnceAndSayWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as two throw-away users";
  ASSERT_TRUE(ToolExists()) << ToolPath();
  const uid_t user = FreeUid(62000);
  const uid_t squatter = FreeUid(user + 1);
  ASSERT_TRUE(user != 0 && squatter != 0) << "no free user ids";
  const std::string place = PrivatePlaceOf(user);
  const std::string own = "/dev/shm/torvane-squatter-" + std::to_string(squatter);
  const std::string object =
      platform::posix::LockObjectNameForMutex(dbfile::VideoLockName(1, "local"));

  for (const Squat& squat : kSquats) {
    SCOPED_TRACE(*squat.how ? squat.how : "nobody squats");
    RemoveAll(place);
    RemoveAll(own);
    std::unique_ptr<ChildProcess> squatting;
    std::string line;
    if (*squat.how != '\0') {
      if (!squat.squatter_owns) {
        ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
        ASSERT_EQ(chown(place.c_str(), user, static_cast<gid_t>(user)), 0);
        ASSERT_EQ(chmod(place.c_str(), 0777), 0);
      }
      squatting = ChildProcess::Start("squat_lock_place",
                                      {std::to_string(squatter), place, squat.how, object, own});
      ASSERT_NE(squatting, nullptr);
      ASSERT_TRUE(squatting->ReadLine(&line, kLineTimeoutMs));
      if (line == "cannot become the squatter") GTEST_SKIP() << "root cannot change its ids here";
      ASSERT_EQ(line, "squatted");
    }

    std::unique_ptr<ChildProcess> loading =
        ChildProcess::Start("load_as_user", {std::to_string(user)});
    ASSERT_NE(loading, nullptr);
    std::vector<std::string> lines;
    while (loading->ReadLine(&line, kLineTimeoutMs)) lines.push_back(line);
    const int status = loading->Wait();
    if (squatting != nullptr) {
      squatting->WriteLine("exit");
      squatting->Wait();
    }
    ASSERT_GE(lines.size(), 3u) << "the user's loads did not answer in time";
    if (lines[0] == "cannot become the user") GTEST_SKIP() << "root cannot change its ids here";
    EXPECT_EQ(status, 0);

    if (*squat.how == '\0') {
      EXPECT_EQ(lines[0], "loaded");
      EXPECT_EQ(lines[1], "problem: ");
      EXPECT_EQ(lines[2], "record: exit 0");
      struct stat info;
      ASSERT_EQ(lstat(place.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, user);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
      continue;
    }
    // The reason names the place, what was found there and whose it is.
    const std::string owner = squat.squatter_owns ? std::to_string(squatter) : std::to_string(user);
    const std::string reason = "the lock place " + place + " cannot be used: found " + squat.found +
                               " of uid " + owner + ",";
    EXPECT_EQ(lines[0], "not loaded");
    EXPECT_EQ(lines[1].rfind("problem: " + reason, 0), 0u) << lines[1];
    if (!squat.squatter_owns) {
      EXPECT_NE(lines[1].find("mode 0777"), std::string::npos) << lines[1];
    }
    EXPECT_EQ(lines[2], "record: exit 1");
    int said_lock = 0;
    int said_reason = 0;
    int recorder_said_why = 0;
    for (size_t i = 3; i < lines.size(); ++i) {
      said_lock += lines[i].find("database lock") != std::string::npos;
      said_reason += lines[i].find("Torvane lock: " + reason) != std::string::npos;
      recorder_said_why +=
          lines[i].rfind("said: torvane record: cannot create the database lock", 0) == 0 &&
          lines[i].find("\": " + reason) != std::string::npos;
    }
    EXPECT_GE(said_lock, 1) << "the recorder did not name the lock";
    EXPECT_EQ(said_reason, 2) << "the load's and the recorder's reasons reach the debugger output";
    EXPECT_EQ(recorder_said_why, 1) << "the recorder's message does not say why";
  }
  RemoveAll(place);
  RemoveAll(own);
}

}  // namespace
}  // namespace torvane::testing

#endif  // _WIN32
