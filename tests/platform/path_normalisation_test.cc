// Paths with ".", "..", repeated separators and trailing dots and blanks,
// through the find-first test and the file opens of this build: the same
// table holds for the POSIX conversion and for the system's own calls.
//
// The tree lies in the folder "drive" of the test folder, beside a file
// "outside.txt". On POSIX a drive letter stands for "drive", so that "..",
// which never climbs out of a drive's root, cannot reach "outside.txt"; on
// Windows the paths start at the root of the test folder's own drive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/scoped_variable.h"
#endif

namespace torvane::platform {
namespace {

struct NormalisationCase {
  // Inside the tree, Windows form. "<root>" stands for the root of the
  // tree's drive, "<tree>" for the path from there to the tree and "<up>"
  // for more "..\" than any folder is deep; a path without "<root>" starts
  // in the tree.
  const char* path;
  bool found;     // by the find-first test
  Status opened;  // by a read-only open
};

class PathNormalisationTest : public ::testing::Test {
 protected:
  PathNormalisationTest() {
    folder_.WriteFile("outside.txt", "outside");
    folder_.WriteFile("drive\\inside.txt", "inside");
    folder_.WriteFile("drive\\fsdir\\file.txt", "text");
    folder_.MakeDir("drive\\fsdir\\sub");
#ifdef _WIN32
    const std::string tree = folder_.WinPath("drive\\");
    root_ = tree.substr(0, 3);  // "C:\"
    tree_ = tree.substr(3);
#else
    drive_ =
        std::make_unique<testing::ScopedVariable>("TORVANE_DRIVE_Q", folder_.HostPath("drive"));
    root_ = "Q:\\";
#endif
  }

  std::string Path(const std::string& pattern) const {
    std::string path = pattern;
    if (path.find("<root>") == std::string::npos) path = "<root><tree>" + path;
    std::string up;
    for (int i = 0; i < 24; ++i) up += "..\\";
    const std::pair<const char*, const std::string*> kTokens[] = {
        {"<root>", &root_}, {"<tree>", &tree_}, {"<up>", &up}};
    for (const auto& [token, value] : kTokens) {
      const std::string name = token;
      for (size_t at = path.find(name); at != std::string::npos; at = path.find(name, at)) {
        path.replace(at, name.size(), *value);
        at += value->size();
      }
    }
    return path;
  }

  testing::TempDir folder_;
#ifndef _WIN32
  std::unique_ptr<testing::ScopedVariable> drive_;
#endif
  std::string root_;
  std::string tree_;
};

TEST_F(PathNormalisationTest, ResolvesDotsAndSeparatorsAsWindowsDoes) {
  const NormalisationCase kCases[] = {
      {"fsdir\\file.txt", true, Status::kOk},
      {"fsdir\\.\\file.txt", true, Status::kOk},
      {"fsdir\\\\file.txt", true, Status::kOk},
      {"fsdir//\\file.txt", true, Status::kOk},
      {".\\fsdir\\file.txt", true, Status::kOk},
      {"FSDIR\\SUB\\..\\FILE.TXT", true, Status::kOk},
      // ".." by text, before any look-up: the folder it leaves need not
      // exist, nor be a folder.
      {"fsdir\\sub\\..\\file.txt", true, Status::kOk},
      {"fsdir\\nodir\\..\\file.txt", true, Status::kOk},
      {"fsdir\\file.txt\\..\\file.txt", true, Status::kOk},
      {"fsdir\\sub\\\\..\\file.txt", true, Status::kOk},
      {"fsdir\\file.txt\\.", true, Status::kOk},
      {"fsdir\\sub\\.", true, Status::kAccessDenied},
      {"fsdir\\sub\\..", true, Status::kAccessDenied},
      {"fsdir\\sub\\..\\..\\fsdir\\file.txt", true, Status::kOk},
      // What ends in a separator once its last dots and blanks are gone.
      {"fsdir\\sub\\ ", false, Status::kAccessDenied},
      {"fsdir\\sub\\. ", false, Status::kAccessDenied},
      {"fsdir\\sub\\.. ", false, Status::kAccessDenied},
      {"fsdir\\sub\\...", false, Status::kAccessDenied},
      {"fsdir\\.\\", false, Status::kAccessDenied},
      {"fsdir\\file.txt\\", false, Status::kNotFound},
      // Trailing dots and blanks: all of them at the end, one dot of a
      // component before a separator.
      {"fsdir\\file.txt...", true, Status::kOk},
      {"fsdir\\file.txt. . ", true, Status::kOk},
      {"fsdir.\\file.txt", true, Status::kOk},
      {"fsdir..\\file.txt", false, Status::kNotFound},
      {"fsdir. \\file.txt", false, Status::kNotFound},
      {"fsdir \\file.txt", false, Status::kNotFound},
      {"fsdir\\sub. \\.", true, Status::kAccessDenied},
      // "..." before a separator reads as "..", a name that is refused
      // unless a later ".." takes it away.
      {"fsdir\\...\\fsdir\\file.txt", false, Status::kNotFound},
      {"fsdir\\sub\\...\\file.txt", false, Status::kNotFound},
      {"fsdir\\...\\..\\file.txt", true, Status::kOk},
      {"fsdir\\sub\\....\\file.txt", false, Status::kNotFound},
      {"fsdir\\sub\\...\\.", false, Status::kAccessDenied},
      // Wildcards after the dots are resolved.
      {"fsdir\\sub\\..\\*.txt", true, Status::kNotFound},
      {"fsdir\\.\\*", true, Status::kNotFound},
      {"fsdir\\*.txt.", true, Status::kNotFound},
      {"fsdir\\fil?.txt ", true, Status::kNotFound},
      {"fsdir\\*.txt\\.", true, Status::kNotFound},
      {"fsdir\\*\\..\\file.txt", true, Status::kOk},
      // ".." never climbs out of the drive's root.
      {"<root>..\\outside.txt", false, Status::kNotFound},
      {"<root>..\\..\\<tree>inside.txt", true, Status::kOk},
      {"<root><tree>fsdir\\<up><tree>fsdir\\file.txt", true, Status::kOk},
      {"<root>.", false, Status::kAccessDenied},
      {"<root>..", false, Status::kAccessDenied},
      {"<root>..\\", false, Status::kAccessDenied},
  };
  Platform& platform = Platform::Default();
  for (const NormalisationCase& c : kCases) {
    const std::string path = Path(c.path);
    EXPECT_EQ(platform.FindFirstExists(path), c.found) << path;
    std::unique_ptr<File> file;
    EXPECT_EQ(platform.OpenFile(path, OpenMode::kRead, &file), c.opened) << path;
    EXPECT_EQ(file != nullptr, c.opened == Status::kOk) << path;
  }
}

}  // namespace
}  // namespace torvane::platform
