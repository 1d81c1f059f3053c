// Another local user takes a user's lock place before the user's first lock,
// in every way the system lets one user make a name where another user's
// locks would go. The user's loads and recorder fail at once and say why;
// none waits. Needs root, to act as two throw-away users; POSIX only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_lock.h"
#include "live/lock_place_users.h"
#include "live/tool_path.h"
#include "platform/posix/testing.h"
#include "support/child_process.h"

namespace torvane::testing {
namespace {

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
