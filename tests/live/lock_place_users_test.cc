// Lock places between users. Another local user takes a user's lock place
// before the user's first lock, in every way the system lets one user make a
// name where another user's locks would go: the user's loads and recorder
// fail at once and say why, none waits. And the accounts of one group share
// their locks through a place named for them. Needs root, to act as
// throw-away users; POSIX only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_lock.h"
#include "live/lock_place_users.h"
#include "live/tool_path.h"
#include "platform/platform.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/testing.h"
#include "support/child_process.h"
#include "support/scoped_variable.h"

namespace torvane::testing {
namespace {

// As user args[0] in group args[1], creates the mutex args[2] and answers
// "made" or "no mutex: " and the reason; then follows commands from its
// input: "try" (a wait with time-out 0, answering its outcome), "release"
// and "exit".
TORVANE_TEST_HELPER(lock_as_user) {
  if (args.size() != 3 || !BecomeUser(ParseUid(args[0]), static_cast<gid_t>(ParseUid(args[1])))) {
    std::cout << "cannot become the user" << std::endl;
    return 1;
  }
  platform::Platform& system = platform::Platform::Default();
  std::unique_ptr<platform::NamedMutex> mutex;
  if (system.CreateNamedMutex(args[2], &mutex) != platform::Status::kOk) {
    std::cout << "no mutex: " << system.NamedMutexProblem() << std::endl;
    return 0;
  }
  std::cout << "made" << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "exit";) {
    if (line == "try") {
      platform::WaitResult result = mutex->Wait(0);
      std::cout << (result == platform::WaitResult::kSignalled  ? "signalled"
                    : result == platform::WaitResult::kTimedOut ? "timed out"
                                                                : "other")
                << std::endl;
    } else if (line == "release") {
      std::cout << (mutex->Release() ? "released" : "not released") << std::endl;
    }
  }
  return 0;
}

TEST(LockPlaceUsersTest, TheUsersLoadsAndRecorderFailAtOnceAndSayWhy) {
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
    for (size_t i = 3; i < lines.size(); ++i) {
      said_lock += lines[i].find("database lock") != std::string::npos;
      said_reason += lines[i].find("Torvane lock: " + reason) != std::string::npos;
    }
    EXPECT_GE(said_lock, 1) << "the recorder did not name the lock";
    EXPECT_EQ(said_reason, 2) << "the load's and the recorder's reasons reach the debugger output";
  }
  RemoveAll(place);
  RemoveAll(own);
}

// The recorder's account and a client's, both in one group, share their
// locks through a place of root's that the group may write to; a user
// outside the group cannot use it, and says so.
TEST(LockPlaceUsersTest, TheUsersOfAGroupShareTheirLocksThroughANamedPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as throw-away users";
  const uid_t recorder = FreeUid(62000);
  const uid_t client = FreeUid(recorder + 1);
  const uid_t outsider = FreeUid(client + 1);
  const gid_t group = static_cast<gid_t>(FreeUid(outsider + 1));
  ASSERT_TRUE(recorder != 0 && client != 0 && outsider != 0 && group != 0) << "no free ids";
  const std::string place = "/dev/shm/torvane-group-test-" + std::to_string(group);
  RemoveAll(place);
  ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
  ASSERT_EQ(chown(place.c_str(), 0, group), 0);
  ASSERT_EQ(chmod(place.c_str(), 02770), 0);
  ScopedVariable shared(platform::kLockPlaceVariable, place);  // the helpers' place
  const std::string name = dbfile::VideoLockName(1, "local");
  auto start = [&](uid_t uid, gid_t in_group) {
    return ChildProcess::Start("lock_as_user",
                               {std::to_string(uid), std::to_string(in_group), name});
  };
  auto ask = [](ChildProcess* child, const std::string& command) {
    std::string line = "no answer";
    if (child == nullptr || !child->WriteLine(command) || !child->ReadLine(&line, kLineTimeoutMs)) {
      return std::string("no answer");
    }
    return line;
  };

  std::unique_ptr<ChildProcess> recording = start(recorder, group);
  std::unique_ptr<ChildProcess> loading = start(client, group);
  std::unique_ptr<ChildProcess> outside = start(outsider, 0);
  std::string line;
  for (ChildProcess* child : {recording.get(), loading.get()}) {
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->ReadLine(&line, kLineTimeoutMs));
    if (line == "cannot become the user") GTEST_SKIP() << "root cannot change its ids here";
    EXPECT_EQ(line, "made");
  }
  EXPECT_EQ(ask(recording.get(), "try"), "signalled");
  EXPECT_EQ(ask(loading.get(), "try"), "timed out") << "the client is not kept out";
  EXPECT_EQ(ask(recording.get(), "release"), "released");
  EXPECT_EQ(ask(loading.get(), "try"), "signalled");
  EXPECT_EQ(ask(recording.get(), "try"), "timed out") << "the recorder is not kept out";
  EXPECT_EQ(ask(loading.get(), "release"), "released");

  ASSERT_NE(outside, nullptr);
  ASSERT_TRUE(outside->ReadLine(&line, kLineTimeoutMs));
  EXPECT_EQ(line.rfind("no mutex: ", 0), 0u) << line;
  EXPECT_NE(line.find(place), std::string::npos) << line;

  for (ChildProcess* child : {recording.get(), loading.get(), outside.get()}) {
    child->WriteLine("exit");
    EXPECT_EQ(child->Wait(), 0);
  }
  struct stat info;
  const std::string object = place + "/" + platform::posix::LockObjectNameForMutex(name);
  ASSERT_EQ(lstat(object.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  RemoveAll(place);
}

}  // namespace
}  // namespace torvane::testing

#endif  // _WIN32
