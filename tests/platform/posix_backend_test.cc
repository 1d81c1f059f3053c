// What only the POSIX backend has: the translation of errno values, the
// conversion of Windows-form paths and the environment variables that stand
// in for the Windows directory, the drives and the debugger. (The lock place has a file of its
// own.) The Windows build has none of it, so this file is empty there.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform/posix/paths.h"
#include "platform/posix/profile.h"
#include "platform/posix/testing.h"
#include "platform/windows_path.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/windows_directory.h"

namespace torvane::platform {
namespace {

using testing::ScopedVariable;

// Turns a path into one string that the case tables can compare: the host form, or "(none)" when
// the conversion refuses it. No row expects a host path spelled "(none)", so a refusal cannot pass
// for a result.
std::string Host(const std::string& windows_path) {
  HostPath host;
  // The preset shows whether a refused conversion really empties the text. Without it, a
  // conversion that returned false and left the text alone would look the same as one that cleared
  // it.
  host.text = "unchanged";
  if (!ToHostPath(windows_path, &host)) {
    EXPECT_EQ(host.text, "") << windows_path;
    return "(none)";
  }
  return host.text;
}

// Several errno values share a status. ENOENT and ENOTDIR both give kNotFound, so a path that runs
// through a plain file reads like a missing one. EISDIR joins EACCES under kAccessDenied, the
// status that the path tests expect when a folder is opened as a file.
TEST(PosixErrorsTest, ErrnoValuesGiveTheStatusesOfTheirWindowsCounterparts) {
  const struct {
    int error;
    Status status;
  } kCases[] = {
      // A failure that left no errno still failed, as on Windows.
      {0, Status::kIoError},           {ENOENT, Status::kNotFound},
      {ENOTDIR, Status::kNotFound},    {EACCES, Status::kAccessDenied},
      {EISDIR, Status::kAccessDenied}, {ETXTBSY, Status::kSharingViolation},
      {EINVAL, Status::kInvalid},      {EIO, Status::kIoError},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(posix::StatusFromError(c.error), c.status) << "errno " << c.error;
  }
}

TEST(PosixPathsTest, ConvertsWindowsFormToHostForm) {
  // A drive E set in the caller's environment would give "E:\x" a host form and break its row. The
  // variable is removed for the rest of the process, not just for this test.
  unsetenv("TORVANE_DRIVE_E");
  ScopedVariable drive_d("TORVANE_DRIVE_D", "/mnt/rec");
  // R and S have values that end in a separator, and the join must not double it: "R:\x" gives
  // "/x" and "S:\x" gives "/srv/share/x". D has none, so there one is put in.
  ScopedVariable drive_r("TORVANE_DRIVE_R", "/");
  ScopedVariable drive_s("TORVANE_DRIVE_S", "/srv/share/");
  // An empty value counts as no drive at all. Were it taken as a folder name, "T:\x" would become
  // "/x", a path from the root of the host.
  ScopedVariable drive_t("TORVANE_DRIVE_T", "");
  struct Case {
    const char* windows;
    const char* host;
  } const kCases[] = {
      {"\\tmp\\abc", "/tmp/abc"},
      {"/tmp/abc", "/tmp/abc"},
      {"rel\\x.db", "rel/x.db"},
      {"D:\\Rec\\Cam1.db", "/mnt/rec/Rec/Cam1.db"},
      {"d:\\Rec\\Cam1.db", "/mnt/rec/Rec/Cam1.db"},
      {"D:/Rec", "/mnt/rec/Rec"},
      {"D:\\", "/mnt/rec/"},
      {"D:", "/mnt/rec/"},
      {"D:Rec", "/mnt/rec/Rec"},
      {"R:\\x", "/x"},
      {"R:", "/"},
      {"S:\\x", "/srv/share/x"},
      {"E:\\x", "(none)"},
      {"T:\\x", "(none)"},
      {"\\\\server\\share\\x.avi", "(none)"},
      {"//server/share/x.avi", "(none)"},
      {"\\/server", "(none)"},
      {"", "(none)"},
      {"1:\\x", "1:/x"},
  };
  // Two leading separators of either kind mark a share, so even "\/server" has no host form. Only
  // a letter before the colon makes a drive: "1:\x" stays a relative path whose first name is
  // "1:".
  for (const Case& c : kCases) EXPECT_EQ(Host(c.windows), c.host) << c.windows;
  // The explicit length of 8 keeps the NUL and the "b" in the string; built from the bare literal,
  // it would end at the NUL before the conversion saw it.
  EXPECT_EQ(Host(std::string("\\tmp\\a\0b", 8)), "/tmp/a") << "ends at a NUL";
  EXPECT_EQ(ToWindowsPath("/usr/lib/x.so"), "\\usr\\lib\\x.so");
}

// The order matters here. In "D:\Rec\..\..\..\outside\x.avi" the first ".." takes "Rec" away, the
// other two find nothing left and are dropped, and only then is "/mnt/rec" put in front. With the
// folder put in front first, the same ".." would climb out of it.
TEST(PosixPathsTest, NormalisesAsWindowsDoesBeforeTheDriveIsMapped) {
  ScopedVariable drive_d("TORVANE_DRIVE_D", "/mnt/rec");
  ScopedVariable drive_r("TORVANE_DRIVE_R", "/");
  struct Case {
    const char* windows;
    const char* host;
  } const kCases[] = {
      // ".." never climbs out of the drive's folder, nor out of "/".
      {"D:\\..\\outside", "/mnt/rec/outside"},
      {"D:\\Rec\\..\\..\\..\\outside\\x.avi", "/mnt/rec/outside/x.avi"},
      {"D:..\\outside", "/mnt/rec/outside"},
      {"D:\\..", "/mnt/rec/"},
      {"D:\\Rec\\..", "/mnt/rec/"},
      {"R:\\..\\etc", "/etc"},
      {"\\..\\..\\etc\\passwd", "/etc/passwd"},
      {"/../etc", "/etc"},
      // "." goes, repeated separators count as one.
      {"D:\\Rec\\.\\Cam1.db", "/mnt/rec/Rec/Cam1.db"},
      {"D:\\\\Rec//\\Cam1.db", "/mnt/rec/Rec/Cam1.db"},
      {"D:\\Rec\\.", "/mnt/rec/Rec"},
      {"D:\\Rec\\Cam\\..", "/mnt/rec/Rec"},
      {"D:\\Rec\\.\\", "/mnt/rec/Rec/"},
      // Trailing dots and blanks: all of them at the end, one dot of a
      // component before a separator.
      {"D:\\Rec\\Cam1.db.", "/mnt/rec/Rec/Cam1.db"},
      {"D:\\Rec\\Cam1.db . .", "/mnt/rec/Rec/Cam1.db"},
      {"D:\\Rec.\\Cam1.db", "/mnt/rec/Rec/Cam1.db"},
      {"D:\\Rec..\\Cam1.db", "/mnt/rec/Rec./Cam1.db"},
      {"D:\\Rec \\Cam1.db", "/mnt/rec/Rec /Cam1.db"},
      {"D:\\Rec\\ ", "/mnt/rec/Rec/"},
      {"D:\\Rec. \\.", "/mnt/rec/Rec"},
      {"D:\\Rec\\.. ", "/mnt/rec/Rec/"},
      {"D:\\Rec\\.. \\x", "/mnt/rec/Rec/.. /x"},
      // "..." before a separator reads as "..", a name Windows refuses,
      // unless a later ".." takes it away.
      {"D:\\...\\outside", "(none)"},
      {"D:\\Rec\\...\\x", "(none)"},
      {"D:\\Rec\\...\\..\\x", "/mnt/rec/Rec/x"},
      {"D:\\Rec\\....\\x", "/mnt/rec/Rec/.../x"},
      {"D:\\Rec\\...", "/mnt/rec/Rec/"},
      // Relative paths keep the ".." that climb above the current folder.
      {"rel\\..\\..\\x", "../x"},
      {"..\\..", "../.."},
      {"..\\", "../"},
      {"rel\\..", "."},
      {".\\rel\\.\\x", "rel/x"},
  };
  // The position of the dots decides. "....\x" loses one dot before the separator and stays as the
  // name "...", while "...\x" is left with ".." and is refused. At the end of a path, "\.." steps
  // up a folder, but "\.. " with a blank loses all its dots and blanks and keeps the separator,
  // hence "/mnt/rec/Rec/".
  for (const Case& c : kCases) EXPECT_EQ(Host(c.windows), c.host) << c.windows;
}

TEST(PosixPathsTest, ResolvesNamesWithoutRegardToCase) {
  testing::TempDir folder;
  folder.WriteFile("Rec\\Event01.avi", "x");
  folder.WriteFile("Rec\\event01.AVI", "y");  // exact spellings win
  std::string host;
  // "EVENT01.avi" is the exact spelling of neither file, so both match and the lesser in byte
  // order is taken: "E" is 0x45 and "e" is 0x65, which puts "Event01.avi" first.
  ASSERT_TRUE(ResolveHostPath(folder.WinPath("REC\\EVENT01.avi"), &host));
  EXPECT_EQ(host, folder.host() + "Rec/Event01.avi") << "the least matching name";
  // Each name is matched by itself: "rec" is found only without regard to case, yet the exact
  // "event01.AVI" below it still wins over the lesser "Event01.avi".
  ASSERT_TRUE(ResolveHostPath(folder.WinPath("rec\\event01.AVI"), &host));
  EXPECT_EQ(host, folder.host() + "Rec/event01.AVI");
  // Resolving succeeds for a path that does not exist. "REC" takes the spelling on disk, and from
  // the first name that is not found the rest is kept as written.
  ASSERT_TRUE(ResolveHostPath(folder.WinPath("REC\\missing\\x"), &host));
  EXPECT_EQ(host, folder.host() + "Rec/missing/x");

  // The same matching must hold in the platform calls, not only when ResolveHostPath is called
  // directly, so these spellings differ from both files on disk.
  uint32_t size = 0;
  EXPECT_EQ(Platform::Default().FileSize(folder.WinPath("rEC\\EVENT01.AVI"), &size), Status::kOk);
  std::unique_ptr<File> file;
  EXPECT_EQ(
      Platform::Default().OpenFile(folder.WinPath("rec\\EVENT01.avi"), OpenMode::kRead, &file),
      Status::kOk);
}

TEST(PosixPathsTest, MappedDrivesReachFilesThroughEveryCall) {
  testing::TempDir folder;
  folder.WriteFile("Rec\\Cam1.db", "12345");
  ScopedVariable drive("TORVANE_DRIVE_Q", folder.host());
  Platform& platform = Platform::Default();

  EXPECT_TRUE(platform.FindFirstExists("Q:\\Rec\\Cam1.db"));
  EXPECT_TRUE(platform.FindFirstExists("q:\\rec\\cam1.DB"));
  // A drive's root exists as a folder, but the find-first test looks for a name inside a folder
  // and a root has none to look for. "Q:\." is reduced to the same root.
  EXPECT_FALSE(platform.FindFirstExists("Q:\\"));
  EXPECT_FALSE(platform.FindFirstExists("Q:"));
  EXPECT_FALSE(platform.FindFirstExists("Q:\\."));
  uint32_t size = 0;
  EXPECT_EQ(platform.FileSize("Q:\\Rec\\Cam1.db", &size), Status::kOk);
  EXPECT_EQ(size, 5u);
  std::unique_ptr<File> file;
  EXPECT_EQ(platform.OpenFile("Q:\\Rec\\Cam1.db", OpenMode::kReadWrite, &file), Status::kOk);

  // The test relies on TORVANE_DRIVE_P not being set where it runs. An unmapped drive and a share
  // both end as kNotFound, the status of a missing file, so callers need no separate case for
  // them.
  EXPECT_FALSE(platform.FindFirstExists("P:\\Rec\\Cam1.db")) << "an unmapped drive";
  EXPECT_EQ(platform.OpenFile("P:\\Rec\\Cam1.db", OpenMode::kRead, &file), Status::kNotFound);
  // The pointer still held the file from the read-write open above, so this shows that a failed
  // open also clears its result.
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(platform.FileSize("\\\\server\\share\\Cam1.db", &size), Status::kNotFound);
  std::unique_ptr<AviFile> avi;
  EXPECT_EQ(platform.OpenAviFile("P:\\clip.avi", &avi), Status::kNotFound);
}

TEST(PosixPathsTest, ExecutablePathIsInWindowsForm) {
  char target[4096];
  // readlink writes no terminator, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", target, sizeof(target) - 1);
  ASSERT_GT(length, 0);
  std::string windows = ToWindowsPath(std::string(target, static_cast<size_t>(length)));
  EXPECT_EQ(Platform::Default().ExecutablePath(), windows);
  EXPECT_EQ(windows.front(), '\\');
}

TEST(PosixWildcardTest, MatchesAsWindowsDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } const kCases[] = {
      {"*", "", true},
      {"*", ".", true},
      {"*.txt", "file.txt", true},
      {"*.TXT", "file.txt", true},
      {"fil?.txt", "file.txt", true},
      {"fil?.txt", "fil.txt", false},
      {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxbc", false},
      {"[ab]", "a", false},
      {"[ab]", "[AB]", true},
      {"a*", "*", false},
      {"**x", "yx", true},
  };
  // Brackets are plain characters, so "[ab]" matches "[AB]" but not "a", unlike in a shell
  // pattern. A "*" in the name is plain too. "*a*b" takes "xaxxb" with the stars standing for "x"
  // and "xx", and fails on "xaxxbc" because the pattern must reach the end of the name.
  for (const Case& c : kCases) {
    EXPECT_EQ(posix::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

TEST(PosixProfileTest, Utf8MarkIsNotRecognisedAsWindowsDoesNot) {
  // Windows takes the mark for text of the first line, so a header there is
  // not one (Wine differs: it recognises the mark).
  std::string value;
  EXPECT_FALSE(posix::FindProfileValue("\xef\xbb\xbf[General]\r\nDOM=after-bom\r\n", "General",
                                       "DOM", &value));
  // With the mark alone on the first line, the header on the second is found. The literal is split
  // after \xa9 because a hex escape takes in every hex digit that follows, and the "e" of "es" is
  // one.
  EXPECT_TRUE(
      posix::FindProfileValue("\xef\xbb\xbf\r\n[General]\r\nDOM=D:\\Donn\xc3\xa9"
                              "es\r\n",
                              "General", "DOM", &value));
  EXPECT_EQ(value,
            "D:\\Donn\xc3\xa9"
            "es")
      << "bytes are kept as they are";
}

TEST(PosixProfileTest, FilesThatAreNotRegularOrTooLargeGiveTheDefault) {
  std::string windows_directory = testing::WindowsDirectoryForTests();
  std::string fifo = windows_directory + "TvProfileFifo.ini";
  ::unlink(fifo.c_str());
  // mkfifo fails if the name exists, so a FIFO left by a run that ended early is unlinked first.
  // Nobody writes to this one, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  char buffer[16];
  // The result is the length of the text without its terminator: 3 for "def".
  EXPECT_EQ(posix::ReadProfileString("General", "DOM", "def", buffer, sizeof(buffer),
                                     "TvProfileFifo.ini"),
            3u);
  EXPECT_STREQ(buffer, "def");
  std::unique_ptr<File> file;
  EXPECT_EQ(Platform::Default().OpenFile(ToWindowsPath(fifo), OpenMode::kRead, &file),
            Status::kAccessDenied);
  ::unlink(fifo.c_str());

  std::string large = windows_directory + "TvProfileLarge.ini";
  std::string content = "[General]\r\nDOM=large\r\n";
  // The header and the value stay at the front and only blanks are added, so one byte over the
  // limit is the sole reason for the default. Cutting that byte off below gives "large", which
  // shows that the limit itself is still allowed.
  content.resize(posix::kMaxProfileFileSize + 1, ' ');
  std::FILE* out = std::fopen(large.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), out), content.size());
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_EQ(posix::ReadProfileString("General", "DOM", "def", buffer, sizeof(buffer),
                                     "TvProfileLarge.ini"),
            3u);
  ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(posix::kMaxProfileFileSize)), 0);
  EXPECT_EQ(posix::ReadProfileString("General", "DOM", "def", buffer, sizeof(buffer),
                                     "TvProfileLarge.ini"),
            5u);
  EXPECT_STREQ(buffer, "large");
  ::unlink(large.c_str());
}

TEST(PosixProfileTest, WindowsDirectoryComesFromTheEnvironment) {
  testing::TempDir folder;
  folder.WriteFile("VokMulti.INI", "[General]\r\nDOM=from TORVANE_WINDIR\r\n");
  ScopedVariable windows_directory("TORVANE_WINDIR", folder.host());
  char buffer[260];
  // The lower-case name must find "VokMulti.INI", so the profile's file name is matched without
  // regard to case as well. The default is empty, so a failed look-up would give 0 and not 19.
  EXPECT_EQ(posix::ReadProfileString("General", "DOM", "", buffer, sizeof(buffer), "vokmulti.ini"),
            19u);
  EXPECT_STREQ(buffer, "from TORVANE_WINDIR");
}

TEST(PosixDebugOutputTest, WritesOnlyWhereTheEnvironmentSays) {
  testing::TempDir folder;
  {
    ScopedVariable unset("TORVANE_DEBUG_OUTPUT", "");
    Platform::Default().DebugOutput("nowhere\n");
  }
  ScopedVariable target("TORVANE_DEBUG_OUTPUT", folder.HostPath("debug.txt"));
  // The file does not exist yet: the first call makes it and the second adds to its end. The exact
  // comparison below would show a truncated file.
  Platform::Default().DebugOutput("Torvane InitInstance in\n");
  Platform::Default().DebugOutput("Torvane InitInstance out\n");
  std::vector<uint8_t> bytes = folder.ReadFile("debug.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Torvane InitInstance in\nTorvane InitInstance out\n");
}

TEST(PosixDebugOutputTest, WritesOnlyToARegularFileNeverWaitingOrFollowingALink) {
  testing::TempDir folder;

  // A FIFO that nobody reads: an open that waits for a reader would hang the
  // library at its first line. The wait below ends either way.
  const std::string fifo = folder.HostPath("debug.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    ScopedVariable target("TORVANE_DEBUG_OUTPUT", fifo);
    std::promise<void> written;
    std::future<void> done = written.get_future();
    // The call runs in a thread of its own so that the test can give up on it after ten seconds.
    // The thread is joined before the variable and the promise it uses go out of scope.
    std::thread writer([&written] {
      Platform::Default().DebugOutput("Torvane InitInstance in\n");
      written.set_value();
    });
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
      // Lets the waiting open through, so that the thread can end.
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      // The read end stays open until the writer is done; closed earlier, it could let the late
      // write raise SIGPIPE and end the whole test program.
      done.wait();
      if (reader >= 0) ::close(reader);
    }
    writer.join();
    EXPECT_TRUE(returned) << "the debug output waited for a reader of " << fifo;

    // With a reader, the FIFO still gets nothing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Platform::Default().DebugOutput("Torvane InitInstance in\n");
    char byte;
    // A non-blocking read gives 0 when no writer has the FIFO open and -1 when one does but
    // nothing was written. Only a result of 1 means that text arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "text went into the FIFO";
    ::close(reader);
  }

  // A symbolic link at that name is not followed, and a folder takes nothing.
  folder.WriteFile("real.txt", "before\n");
  const std::string link = folder.HostPath("debug.txt");
  ASSERT_EQ(symlink(folder.HostPath("real.txt").c_str(), link.c_str()), 0);
  {
    ScopedVariable target("TORVANE_DEBUG_OUTPUT", link);
    Platform::Default().DebugOutput("through the link\n");
  }
  {
    ScopedVariable target("TORVANE_DEBUG_OUTPUT", folder.host());
    Platform::Default().DebugOutput("into a folder\n");
  }
  // Any text that went through the link would show up here, whether added to "before" or written
  // over it.
  std::vector<uint8_t> bytes = folder.ReadFile("real.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "before\n");
  struct stat info;
  // lstat looks at the link itself, where stat would describe "real.txt". The link must still be
  // there, not replaced by a new regular file of that name.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

}  // namespace
}  // namespace torvane::platform

#endif  // _WIN32
