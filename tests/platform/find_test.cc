// The find-first existence test through the platform of this build, over
// one folder tree: the same table holds for the POSIX test and the system's.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace torvane::platform {
namespace {

struct FindCase {
  const char* path;  // inside the test folder, Windows form
  bool found;
};

// The tree is built again for each test, so a file added or removed by one test is not seen by
// another.
class FindTest : public ::testing::Test {
 protected:
  FindTest() {
    folder_.WriteFile("fsdir\\file.txt", "text");
    folder_.MakeDir("fsdir\\sub");
    folder_.WriteFile("fsdir\\Long File Name.data", "data");
    folder_.MakeDir("empty");
  }

  static bool Exists(const std::string& path) { return Platform::Default().FindFirstExists(path); }

  testing::TempDir folder_;
};

TEST_F(FindTest, FindsFilesAndFoldersAsWindowsDoes) {
  // A path ending in a separator is not found even when the folder exists, while "fsdir\\sub\\."
  // is. "empty\\*" is found although nothing was put in that folder, because on Windows the
  // pattern also matches the "." and ".." entries. A dot or space at the end of a name is dropped
  // before the look-up, so "file.txt." finds file.txt.
  const FindCase kCases[] = {
      {"fsdir\\file.txt", true},
      {"FSDIR\\FILE.TXT", true},
      {"fsdir\\sub", true},
      {"fsdir/sub", true},
      {"fsdir\\Long File Name.data", true},
      {"FsDir\\long file name.DATA", true},
      {"fsdir\\sub\\", false},
      {"fsdir/sub/", false},
      {"fsdir\\", false},
      {"fsdir\\sub\\.", true},
      {"fsdir\\nope.txt", false},
      {"fsdir\\nodir\\x.txt", false},
      {"fsdir\\file.txt\\x", false},
      {"nodir\\", false},
      {"nodir", false},
      {"fsdir\\*", true},
      {"fsdir\\*.txt", true},
      {"FSDIR\\*.TXT", true},
      {"fsdir\\fil?.txt", true},
      {"fsdir\\file.*", true},
      {"fsdir\\*.none", false},
      {"fsdir\\x*", false},
      {"empty\\*", true},
      {"nodir\\*", false},
      {"fsdir\\file.txt.", true},
      {"fsdir\\file.txt ", true},
  };
  for (const FindCase& c : kCases) {
    std::string path = folder_.WinPath(c.path);
    EXPECT_EQ(Exists(path), c.found) << path;
  }
}

TEST_F(FindTest, NeverFindsEmptyNamesRootsOrFolderNamesEndingInASeparator) {
  // The test folder's own path as TempDir gives it, ending in a separator; cutting off that one
  // character must turn the same folder from not found to found.
  std::string with_separator = folder_.win();
  EXPECT_FALSE(Exists(with_separator)) << with_separator;
  std::string without = with_separator.substr(0, with_separator.size() - 1);
  EXPECT_TRUE(Exists(without)) << without;

  const char* const kNever[] = {"", "C:\\", "C:", "\\\\nosuchserver\\share\\file.txt",
                                "\\\\nosuchserver\\share\\"};
  for (const char* path : kNever) EXPECT_FALSE(Exists(path)) << "\"" << path << "\"";
}

TEST_F(FindTest, SeesChangesAtOnce) {
  std::string path = folder_.WinPath("fsdir\\later.txt");
  // Looking before the file exists gives a remembered answer the chance to show: a miss kept from
  // here would fail the check after the write, and a hit kept from there would fail the one after
  // the removal.
  EXPECT_FALSE(Exists(path));
  folder_.WriteFile("fsdir\\later.txt", "x");
  EXPECT_TRUE(Exists(path));
  folder_.Remove("fsdir\\later.txt");
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace torvane::platform
