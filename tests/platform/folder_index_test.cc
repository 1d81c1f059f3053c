// The POSIX backend's index of a folder's names: a look-up that ignores case
// answers as a pass over the folder would, and an index kept from one call
// to the next is never trusted once its folder has changed. The Windows
// build keeps no index, so this file is empty there.
#ifndef _WIN32

#include "platform/posix/folder_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/posix/paths.h"
#include "support/folder_settling.h"
#include "support/temp_dir.h"

namespace torvane::platform {
namespace {

std::string ClipName(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "Event%05d.avi", i);
  return name;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(FolderIndexTest, FindsEveryNameIgnoringCaseTheExactSpellingFirst) {
  testing::TempDir folder;
  constexpr int kClips = 3000;
  for (int i = 0; i < kClips; ++i) folder.WriteFile(ClipName(i), std::string());
  // Names that differ only in case: the least is 'SAME.txt'.
  for (const char* name : {"same.TXT", "Same.txt", "SAME.txt"}) folder.WriteFile(name, "");

  const int fd = ::open(folder.host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<FolderIndex> index = FolderIndex::Read(fd);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), static_cast<size_t>(kClips + 3)) << "'.' and '..' are left out";

  std::string_view entry;
  for (int i = 0; i < kClips; ++i) {
    ASSERT_TRUE(index->Find(Upper(ClipName(i)), &entry)) << ClipName(i);
    EXPECT_EQ(entry, ClipName(i));
  }
  const struct {
    const char* name;
    const char* entry;
  } kCases[] = {{"same.txt", "SAME.txt"},
                {"Same.txt", "Same.txt"},
                {"same.TXT", "same.TXT"},
                {"SAME.TXT", "SAME.txt"}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(index->Find(c.name, &entry)) << c.name;
    EXPECT_EQ(entry, c.entry) << c.name;
  }
  for (const char* missing : {"", ".", "..", "Event.avi", "EVENT03000.AVI", "same.tx"}) {
    EXPECT_FALSE(index->Find(missing, &entry)) << missing;
  }
}

// Folders whose last change lies far enough back that what is read of them
// is kept; each test changes one of them between two look-ups.
class KeptFolderNamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testing::TempDir;
    for (const char* folder : {"created", "removed", "replaced"}) {
      for (int i = 0; i < 100; ++i) {
        tree_->WriteFile(std::string(folder) + "\\" + ClipName(i), std::string());
      }
    }
    testing::WaitForFoldersToSettle();
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  // The clip's path in other case than its file's name.
  static std::string Path(const std::string& folder, int clip) {
    return tree_->WinPath(folder + "\\" + Upper(ClipName(clip)));
  }

  static testing::TempDir* tree_;
};

testing::TempDir* KeptFolderNamesTest::tree_ = nullptr;

TEST_F(KeptFolderNamesTest, SeesAFileMadeBetweenTwoLookUps) {
  const std::string later = Path("created", 100);
  EXPECT_FALSE(posix::FindFirstExists(later));
  EXPECT_EQ(posix::CountLeadingMissing({Path("created", 101), later}), 2u);
  tree_->WriteFile("created\\" + ClipName(100), std::string());
  EXPECT_TRUE(posix::FindFirstExists(later));
  EXPECT_EQ(posix::CountLeadingMissing({Path("created", 101), later}), 1u);
  std::string host;
  ASSERT_TRUE(ResolveHostPath(later, &host));
  EXPECT_EQ(host, tree_->HostPath("created\\" + ClipName(100)));
}

TEST_F(KeptFolderNamesTest, SeesAFileRemovedBetweenTwoLookUps) {
  const std::string gone = Path("removed", 50);
  EXPECT_TRUE(posix::FindFirstExists(gone));
  EXPECT_EQ(posix::CountLeadingMissing({Path("removed", 100), gone}), 1u);
  tree_->Remove("removed\\" + ClipName(50));
  EXPECT_FALSE(posix::FindFirstExists(gone));
  EXPECT_EQ(posix::CountLeadingMissing({Path("removed", 100), gone}), 2u);
}

TEST_F(KeptFolderNamesTest, SeesAFolderReplacedBetweenTwoLookUps) {
  EXPECT_TRUE(posix::FindFirstExists(Path("replaced", 7)));
  ASSERT_EQ(std::rename(tree_->HostPath("replaced").c_str(), tree_->HostPath("old").c_str()), 0);
  tree_->WriteFile("replaced\\" + ClipName(200), std::string());
  EXPECT_FALSE(posix::FindFirstExists(Path("replaced", 7)));
  EXPECT_TRUE(posix::FindFirstExists(Path("replaced", 200)));
  EXPECT_TRUE(posix::FindFirstExists(Path("old", 7)));
}

}  // namespace
}  // namespace torvane::platform

#endif  // _WIN32
