// Lock places between users: the accounts of one group share their locks
// through a place named for them, and an account outside the group cannot
// use it. (A place taken by another user is the squat test's.) Needs root,
// to act as throw-away users; POSIX only.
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
