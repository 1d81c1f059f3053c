// The POSIX lock place: the folder that holds a user's mutex objects, made
// for the user alone or named by TORVANE_LOCK_DIR for a group, and refused
// with a reason whenever somebody else could make names in it or has made
// its objects. The Windows build has none of it, so this file is empty there.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/lock_object.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/testing.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/unique_name.h"

namespace torvane::platform {
namespace {

using testing::ScopedVariable;
using testing::TempDir;

// A made-up mutex name of this test.
std::string TestMutexName() { return testing::UniqueName("Torvane place test "); }

Status Create(const std::string& name, std::unique_ptr<NamedMutex>* mutex) {
  return Platform::Default().CreateNamedMutex(name, mutex);
}

TEST(PosixLockPlaceTest, ObjectNamesAreSafeBoundedAndCaseSensitive) {
  const std::string lock = "BrelvanorUpdateDatabaseHeaderByQev 1 local";
  std::string name = posix::LockObjectNameForMutex(lock);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find(' '), std::string::npos) << name;
  EXPECT_NE(name.front(), '.') << "the names of objects in the making begin with a dot";
  EXPECT_NE(name.find("BrelvanorUpdateDatabaseHeaderByQev_1_local"), std::string::npos) << name;
  EXPECT_NE(posix::LockObjectNameForMutex("brelvanorupdatedatabaseheaderbyqev 1 local"), name);
  EXPECT_NE(posix::LockObjectNameForMutex("BrelvanorUpdateDatabaseHeaderByQev 1_local"), name)
      << "names that sanitise alike stay apart";
  std::string longest = posix::LockObjectNameForMutex(std::string(259, 'x'));
  EXPECT_LT(longest.size(), 128u);
  EXPECT_NE(posix::LockObjectNameForMutex(std::string(259, 'x')),
            posix::LockObjectNameForMutex(std::string(258, 'x') + "y"));
}

TEST(PosixLockPlaceTest, ThePrivatePlaceIsAFolderOfTheUserAlone) {
  ScopedVariable no_named_place(kLockPlaceVariable, nullptr);
  const LockPlace place = CurrentLockPlace();
  EXPECT_TRUE(place.is_private);
  EXPECT_EQ(place.path, "/dev/shm/torvane-" + std::to_string(geteuid()));
  struct stat info;
  const bool existed = lstat(place.path.c_str(), &info) == 0;

  const std::string name = TestMutexName();
  const std::string object = place.path + "/" + posix::LockObjectNameForMutex(name);
  // Whatever the umask, the place and its objects are the user's alone.
  const mode_t umask_before = umask(0);
  std::unique_ptr<NamedMutex> mutex;
  EXPECT_EQ(Create(name, &mutex), Status::kOk) << Platform::Default().NamedMutexProblem();
  umask(umask_before);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
  EXPECT_TRUE(mutex->Release());

  ASSERT_EQ(lstat(place.path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat(object.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(LockObject)));
  EXPECT_EQ(info.st_nlink, 1u) << "the name it was made under is gone";

  // The test's own name goes again, and the place if the test made it.
  EXPECT_EQ(unlink(object.c_str()), 0);
  if (!existed) rmdir(place.path.c_str());
}

// How a test makes the folder that TORVANE_LOCK_DIR names.
struct PlaceCase {
  const char* what;
  mode_t mode;       // of the folder
  bool other_group;  // the folder belongs to a group the user is not in (needs root)
  bool link;         // TORVANE_LOCK_DIR names a link to the folder
  bool usable;
  mode_t object_mode;  // of the objects made there, when usable
};

constexpr gid_t kOtherGroup = 61999;

const PlaceCase kPlaceCases[] = {
    {"the user's own folder", 0700, false, false, true, 0600},
    {"readable by everybody", 0755, false, false, true, 0600},
    {"shared with its group", 0770, false, false, true, 0660},
    {"shared with its group, new files inheriting it", 02770, false, false, true, 0660},
    {"shared with a group the user is not in", 02770, true, false, true, 0660},
    {"writable by everybody", 0777, false, false, false, 0},
    {"writable by everybody, sticky", 01777, false, false, false, 0},
    {"named through a link", 0700, false, true, false, 0},
};

TEST(PosixLockPlaceTest, ANamedPlaceServesWhenNobodyElseCanMakeNamesInIt) {
  for (const PlaceCase& place_case : kPlaceCases) {
    SCOPED_TRACE(place_case.what);
    if (place_case.other_group && geteuid() != 0) {
      std::printf("skipped \"%s\": needs root to give a folder to another group\n",
                  place_case.what);
      continue;
    }
    TempDir dir;
    const std::string folder = dir.HostPath("locks");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    if (place_case.other_group) {
      ASSERT_EQ(chown(folder.c_str(), geteuid(), kOtherGroup), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), place_case.mode), 0);
    std::string named = folder;
    if (place_case.link) {
      named = dir.HostPath("link");
      ASSERT_EQ(symlink(folder.c_str(), named.c_str()), 0);
    }
    ScopedVariable place(kLockPlaceVariable, named + "/");

    const std::string name = TestMutexName();
    std::unique_ptr<NamedMutex> mutex;
    Status status = Create(name, &mutex);
    const std::string problem = Platform::Default().NamedMutexProblem();
    if (!place_case.usable) {
      EXPECT_EQ(status, Status::kAccessDenied);
      EXPECT_EQ(mutex, nullptr);
      EXPECT_NE(problem.find(named), std::string::npos) << problem;
      EXPECT_NE(problem.find("TORVANE_LOCK_DIR"), std::string::npos) << problem;
      continue;
    }
    ASSERT_EQ(status, Status::kOk) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(mutex->Wait(0), WaitResult::kSignalled);
    EXPECT_TRUE(mutex->Release());
    struct stat folder_info;
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &folder_info), 0);
    ASSERT_EQ(lstat((folder + "/" + posix::LockObjectNameForMutex(name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, place_case.object_mode);
    if (place_case.object_mode == 0660) {
      EXPECT_EQ(info.st_gid, folder_info.st_gid);
    }
  }
}

TEST(PosixLockPlaceTest, AMissingNamedPlaceIsNotMade) {
  TempDir dir;
  const std::string folder = dir.HostPath("missing");
  ScopedVariable place(kLockPlaceVariable, folder);
  std::unique_ptr<NamedMutex> mutex;
  EXPECT_EQ(Create(TestMutexName(), &mutex), Status::kNotFound);
  EXPECT_EQ(mutex, nullptr);
  EXPECT_NE(Platform::Default().NamedMutexProblem().find(folder), std::string::npos);
  EXPECT_FALSE(dir.Exists("missing"));

  ScopedVariable relative(kLockPlaceVariable, "locks");
  EXPECT_EQ(Create(TestMutexName(), &mutex), Status::kInvalid);
  EXPECT_NE(Platform::Default().NamedMutexProblem().find("absolute"), std::string::npos);
}

// Objects in the place that the place's users did not make: a link, a
// folder, a FIFO, a file of another mode. None is ever waited on.
TEST(PosixLockPlaceTest, ForeignObjectsInThePlaceAreRefusedWithTheirOwner) {
  TempDir dir;
  ScopedVariable place(kLockPlaceVariable, dir.host());
  struct ObjectCase {
    const char* what;
    int (*make)(const std::string& path);
  };
  const ObjectCase cases[] = {
      {"a link", [](const std::string& path) { return symlink("/dev/null", path.c_str()); }},
      {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700); }},
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600); }},
      {"a file everybody may write",
       [](const std::string& path) {
         std::FILE* file = std::fopen(path.c_str(), "w");
         if (file == nullptr) return -1;
         std::fclose(file);
         return chmod(path.c_str(), 0666);
       }},
  };
  for (const ObjectCase& object_case : cases) {
    SCOPED_TRACE(object_case.what);
    const std::string name = TestMutexName();
    const std::string object = dir.HostPath(posix::LockObjectNameForMutex(name));
    ASSERT_EQ(object_case.make(object), 0) << object;
    std::unique_ptr<NamedMutex> mutex;
    EXPECT_EQ(Create(name, &mutex), Status::kAccessDenied);
    EXPECT_EQ(mutex, nullptr);
    const std::string problem = Platform::Default().NamedMutexProblem();
    EXPECT_NE(problem.find(object), std::string::npos) << problem;
    EXPECT_NE(problem.find("uid " + std::to_string(geteuid())), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace torvane::platform

#endif  // _WIN32
