/*
 * Exercises how the program's folder, the database folder and the path of a recording are worked
 * out, without touching a real disk. A scripted platform supplies the executable path, the set of
 * existing paths and the DOM value, and logs each existence test in order. The tests can therefore
 * check which candidate wins and also which ones were tried before it. Where a test depends on the
 * program running from a share, DetectRemoteProgram is called after the executable path is set and
 * before a path is resolved.
 */
#include "config/locations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/profile_platform.h"

namespace torvane::config {
namespace {

// The platform as a machine seen from the library: where the program runs,
// which paths exist, what "DOM" holds. Every existence test is recorded.
class LocationPlatform : public testing::ProfilePlatform {
 public:
  LocationPlatform() : ProfilePlatform(platform::Platform::Default(), Others::kDefault) {}

  std::string executable_path;
  std::set<std::string> existing;
  // Kept in call order and including misses, so comparing it with a list proves both the order of
  // the search and where it stopped.
  std::vector<std::string> asked;
  int executable_calls = 0;

  std::string ExecutablePath() override {
    ++executable_calls;
    return executable_path;
  }
  bool FindFirstExists(const std::string& path) override {
    asked.push_back(path);
    // The match is exact text: case, slashes and doubled backslashes all count.
    return existing.count(path) != 0;
  }
  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    // Checked on each read, so a lookup under another section, key or file fails whichever test
    // caused it.
    EXPECT_STREQ("General", section);
    EXPECT_STREQ("DOM", key);
    EXPECT_STREQ("VokMulti.INI", file_name);
    return ProfilePlatform::ReadProfileString(section, key, default_value, buffer_size, file_name);
  }
};

struct ProgramCase {
  const char* executable;
  const char* directory;
  bool remote;
  const char* server;
};

TEST(LocationsTest, ProgramDirectoryAndRemoteDetection) {
  // The directory runs up to and including the last backslash, and is empty when there is none.
  // The server is the text between the two leading backslashes and the next one:
  // \\REC1\Recorder\Player.exe gives REC1.
  const ProgramCase cases[] = {
      {"C:\\Player\\Player.exe", "C:\\Player\\", false, ""},
      {"\\\\REC1\\Recorder\\Player.exe", "\\\\REC1\\Recorder\\", true, "REC1"},
      {"\\\\REC1\\Recorder\\Bin\\Player.exe", "\\\\REC1\\Recorder\\Bin\\", true, "REC1"},
      {"Z:\\a\\b\\prog.exe", "Z:\\a\\b\\", false, ""},
      {"C:\\Player.exe", "C:\\", false, ""},
      {"\\Player\\Player.exe", "\\Player\\", false, ""},  // one backslash is not a share
      {"Player.exe", "", false, ""},
      {"", "", false, ""},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.executable);
    LocationPlatform platform;
    platform.executable_path = c.executable;
    Locations locations(platform);
    locations.DetectRemoteProgram();
    EXPECT_EQ(c.directory, locations.GetProgramDirectory());
    EXPECT_EQ(c.remote, locations.remote());
    // The server name is checked only for a remote program; for a local one the test demands
    // nothing of it.
    if (c.remote) {
      EXPECT_EQ(c.server, locations.server_name());
    }
  }
}

TEST(LocationsTest, ProgramDirectoryIsWorkedOutOnceButRetriedAfterAFailure) {
  LocationPlatform platform;
  Locations locations(platform);
  EXPECT_EQ("", locations.GetProgramDirectory());
  EXPECT_EQ("", locations.GetProgramDirectory());
  // An empty result is not kept, so both calls asked the platform again. The next call succeeds
  // and is the third; the one after it is answered from the kept value, which is why the count
  // stays at 3 and the new executable path has no effect.
  EXPECT_EQ(2, platform.executable_calls);
  platform.executable_path = "C:\\Player\\Player.exe";
  EXPECT_EQ("C:\\Player\\", locations.GetProgramDirectory());
  platform.executable_path = "D:\\Other\\Other.exe";
  EXPECT_EQ("C:\\Player\\", locations.GetProgramDirectory());
  EXPECT_EQ(3, platform.executable_calls);
}

struct DatabaseDirectoryCase {
  const char* name;
  uint16_t mode;
  bool has_dom;
  const char* dom;
  const char* expected;
  // Tells apart a DOM that was read and found empty, which counts 1, from one that was not
  // consulted, which counts 0.
  int profile_reads;
};

TEST(LocationsTest, DatabaseDirectory) {
  // Only mode 2 skips DOM; the other modes listed read it. A backslash is appended unless the text
  // already ends with one, and a forward slash does not count, so /srv/rec becomes /srv/rec\.
  const DatabaseDirectoryCase cases[] = {
      {"mode 1, DOM without backslash", 1, true, "D:\\Rec", "D:\\Rec\\", 1},
      {"mode 1, DOM with backslash", 1, true, "D:\\Rec\\", "D:\\Rec\\", 1},
      {"mode 1, DOM empty", 1, true, "", "C:\\Player\\", 1},
      {"mode 1, DOM missing", 1, false, "", "C:\\Player\\", 1},
      {"mode 1, DOM a POSIX folder", 1, true, "/srv/rec", "/srv/rec\\", 1},
      {"mode 0 reads DOM", 0, true, "D:\\Rec", "D:\\Rec\\", 1},
      {"mode 3 reads DOM", 3, true, "E:\\Backup", "E:\\Backup\\", 1},
      {"mode 2 ignores DOM", 2, true, "D:\\Rec", "C:\\Player\\", 0},
  };
  for (const DatabaseDirectoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocationPlatform platform;
    platform.executable_path = "C:\\Player\\Player.exe";
    // Leaving DOM unset makes the read return the caller's default, a different route from a DOM
    // set to empty text, though both end at the program's folder.
    if (c.has_dom) platform.set_dom(c.dom);
    Locations locations(platform);
    EXPECT_EQ(c.expected, locations.GetDatabaseDirectory(c.mode));
    EXPECT_EQ(c.profile_reads, platform.profile_reads());
  }
}

TEST(LocationsTest, DatabaseDirectoryReadsDomAfreshEveryTime) {
  LocationPlatform platform;
  platform.executable_path = "C:\\Player\\Player.exe";
  platform.set_dom("D:\\Rec");
  Locations locations(platform);
  // The database folder is not kept between calls, unlike the program's folder, so each change of
  // DOM shows in the very next answer.
  EXPECT_EQ("D:\\Rec\\", locations.GetDatabaseDirectory(kRecorderMode));
  platform.set_dom("F:\\Moved\\");
  EXPECT_EQ("F:\\Moved\\", locations.GetDatabaseDirectory(kRecorderMode));
  platform.clear_dom();
  EXPECT_EQ("C:\\Player\\", locations.GetDatabaseDirectory(kRecorderMode));
}

TEST(LocationsTest, OverrideTakesThePlaceOfDomWhichIsThenNotRead) {
  LocationPlatform platform;
  platform.executable_path = "C:\\Player\\Player.exe";
  platform.set_dom("D:\\Rec");
  Locations locations(platform);
  // As a DOM value would: a backslash added, and empty text for the
  // program's folder. The beside-program mode never looks at either.
  const struct {
    const char* override_value;
    uint16_t mode;
    const char* expected;
  } cases[] = {
      {"E:\\Evidence", kRecorderMode, "E:\\Evidence\\"},
      {"/srv/copy/", 3, "/srv/copy/\\"},
      {"", kRecorderMode, "C:\\Player\\"},
      {"E:\\Evidence", kBesideProgramMode, "C:\\Player\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.override_value);
    // One Locations object serves all the cases, so each override also has to replace the one
    // before it.
    locations.set_database_directory_override(std::string(c.override_value));
    EXPECT_EQ(c.expected, locations.GetDatabaseDirectory(c.mode));
  }
  // This covers the empty override too: it leads to the program's folder and does not fall back to
  // DOM.
  EXPECT_EQ(platform.profile_reads(), 0);

  // No override is different from an empty one: only nullopt brings DOM back into use.
  locations.set_database_directory_override(std::nullopt);
  EXPECT_EQ("D:\\Rec\\", locations.GetDatabaseDirectory(kRecorderMode));
  EXPECT_EQ(platform.profile_reads(), 1);
}

TEST(LocationsTest, DatabaseDirectoryIsEmptyWithoutAProgramDirectory) {
  LocationPlatform platform;  // the executable's path cannot be told
  Locations locations(platform);
  // With neither a program folder nor a DOM value the answer stays empty. A lone backslash here
  // would point at the root of the current drive.
  EXPECT_EQ("", locations.GetDatabaseDirectory(kBesideProgramMode));
  EXPECT_EQ("", locations.GetDatabaseDirectory(kRecorderMode));
}

// Has three folders so that the candidates differ: beside the program only the file name is kept,
// below it the last two folders, Cam01\0302, are kept as well.
constexpr char kRecording[] = "D:\\Rec\\Cam01\\0302\\Event20150302143005250.avi";

// Candidates of mode 2, for a program directory P.
enum Candidate { kRecordedPath, kBesideProgram, kBelowProgram };

std::string CandidatePath(Candidate candidate, const std::string& program_directory) {
  switch (candidate) {
    case kRecordedPath:
      return kRecording;
    case kBesideProgram:
      return program_directory + "Event20150302143005250.avi";
    case kBelowProgram:
      return program_directory + "Cam01\\0302\\Event20150302143005250.avi";
  }
  // Reached only for a value outside the enum, since each enumerator returns above.
  return "";
}

struct ResolveCase {
  const char* name;
  std::vector<Candidate> existing;
  std::vector<Candidate> asked;
  bool found;
  // Ignored when found is false, because the expected result is then an empty string.
  Candidate answer;
};

TEST(LocationsTest, BesideProgramModeLooksAtThePathThenBesideThenBelowTheProgram) {
  const ResolveCase cases[] = {
      {"the recorded path", {kRecordedPath, kBesideProgram}, {kRecordedPath}, true, kRecordedPath},
      {"beside the program",
       {kBesideProgram, kBelowProgram},
       {kRecordedPath, kBesideProgram},
       true,
       kBesideProgram},
      {"below the program",
       {kBelowProgram},
       {kRecordedPath, kBesideProgram, kBelowProgram},
       true,
       kBelowProgram},
      {"nowhere", {}, {kRecordedPath, kBesideProgram, kBelowProgram}, false, kRecordedPath},
  };
  // A program run from a share looks beside itself in this mode as well.
  for (const std::string program_directory : {"E:\\Backup\\", "\\\\REC1\\Backup\\"}) {
    for (const ResolveCase& c : cases) {
      SCOPED_TRACE(program_directory + ": " + c.name);
      LocationPlatform platform;
      platform.executable_path = program_directory + "Player.exe";
      Locations locations(platform);
      // Makes the second program directory count as remote, which shows that mode 2 takes
      // precedence over the search through the server's shares.
      locations.DetectRemoteProgram();
      for (Candidate candidate : c.existing) {
        platform.existing.insert(CandidatePath(candidate, program_directory));
      }
      std::vector<std::string> asked;
      for (Candidate candidate : c.asked)
        asked.push_back(CandidatePath(candidate, program_directory));
      const std::string expected = c.found ? CandidatePath(c.answer, program_directory) : "";
      EXPECT_EQ(expected, locations.ResolveRecordingPath(kRecording, kBesideProgramMode));
      // Equality also proves that the search ends at the first hit: with the recorded path and the
      // one beside the program both existing, only the first is tested.
      EXPECT_EQ(asked, platform.asked);
    }
  }
}

TEST(LocationsTest, BesideProgramModeWithShortPathsNeverInventsAFolder) {
  struct ShortCase {
    const char* path;
    const char* beside;  // the candidate beside the program
  };
  // Each path has fewer than two folders above the file name. A path ending in a backslash, or an
  // empty one, has no file name, so the candidate beside the program is the program's folder
  // itself.
  const ShortCase cases[] = {
      {"D:\\x.avi", "E:\\Backup\\x.avi"}, {"D:\\0302\\x.avi", "E:\\Backup\\x.avi"},
      {"x.avi", "E:\\Backup\\x.avi"},     {"\\x.avi", "E:\\Backup\\x.avi"},
      {"D:\\Rec\\", "E:\\Backup\\"},      {"", "E:\\Backup\\"},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.path);
    LocationPlatform platform;
    platform.executable_path = "E:\\Backup\\Player.exe";
    Locations locations(platform);
    // Nothing exists: no candidate is answered.
    EXPECT_EQ("", locations.ResolveRecordingPath(c.path, kBesideProgramMode));
    // The first two candidates are fixed, while a third below the program is allowed but not
    // required. The assertion stops the test before the indexing below could run past the end.
    ASSERT_GE(platform.asked.size(), 2u);
    EXPECT_LE(platform.asked.size(), 3u);
    EXPECT_EQ(c.path, platform.asked[0]);
    EXPECT_EQ(c.beside, platform.asked[1]);
    // Every candidate asked is answered once it exists.
    for (const std::string& candidate : std::vector<std::string>(platform.asked)) {
      // A fresh platform and Locations make this candidate the only path that exists, so no
      // earlier candidate can answer in its place.
      LocationPlatform found;
      found.executable_path = "E:\\Backup\\Player.exe";
      found.existing = {candidate};
      Locations again(found);
      EXPECT_EQ(candidate, again.ResolveRecordingPath(c.path, kBesideProgramMode));
    }
  }
}

TEST(LocationsTest, RemoteProgramTriesTheServersSharesFolderByFolder) {
  // The colon is dropped, turning D:\Rec\Cam01\x.avi into D\Rec\Cam01\x.avi, and this is put after
  // //REC1\. Each further candidate loses its first folder, until only the file name is left.
  const std::vector<std::string> candidates = {
      "//REC1\\D\\Rec\\Cam01\\x.avi",
      "//REC1\\Rec\\Cam01\\x.avi",
      "//REC1\\Cam01\\x.avi",
      "//REC1\\x.avi",
  };
  for (const uint16_t mode : {kRecorderMode, uint16_t{0}, uint16_t{7}}) {
    // The last round, with found equal to the number of candidates, stands for nothing existing:
    // the answer must be empty after all four were tried.
    for (std::size_t found = 0; found <= candidates.size(); ++found) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", candidate " + std::to_string(found));
      LocationPlatform platform;
      platform.executable_path = "\\\\REC1\\Recorder\\Player.exe";
      Locations locations(platform);
      locations.DetectRemoteProgram();
      ASSERT_TRUE(locations.remote());
      // Every later candidate exists too: the first one found wins.
      for (std::size_t i = found; i < candidates.size(); ++i) {
        platform.existing.insert(candidates[i]);
      }
      const std::string expected = found < candidates.size() ? candidates[found] : "";
      EXPECT_EQ(expected, locations.ResolveRecordingPath("D:\\Rec\\Cam01\\x.avi", mode));
      // A hit at index 1 means two tests, the miss at 0 and the hit itself.
      const std::size_t asked = found < candidates.size() ? found + 1 : candidates.size();
      EXPECT_EQ(std::vector<std::string>(candidates.begin(), candidates.begin() + asked),
                platform.asked);
    }
  }
}

TEST(LocationsTest, RemoteProgramStopsAtALeadingBackslash) {
  struct RemoteCase {
    const char* path;
    std::vector<std::string> asked;
  };
  // The second character is dropped whatever it is, so D:x.avi becomes Dx.avi. Without a backslash
  // left there is no folder to strip and the walk ends after one candidate; an empty path still
  // yields the bare server prefix.
  const RemoteCase cases[] = {
      // A path already on a share loses its second backslash; the rest then
      // starts with a backslash, which ends the walk after one candidate.
      {"\\\\REC2\\Rec\\x.avi", {"//REC1\\\\REC2\\Rec\\x.avi"}},
      {"D:x.avi", {"//REC1\\Dx.avi"}},
      {"D", {"//REC1\\D"}},
      {"", {"//REC1\\"}},
  };
  for (const RemoteCase& c : cases) {
    SCOPED_TRACE(c.path);
    LocationPlatform platform;
    platform.executable_path = "\\\\REC1\\Recorder\\Player.exe";
    Locations locations(platform);
    locations.DetectRemoteProgram();
    EXPECT_EQ("", locations.ResolveRecordingPath(c.path, kRecorderMode));
    // Nothing exists here, so the list holds the whole walk and shows that it ends instead of
    // repeating a candidate.
    EXPECT_EQ(c.asked, platform.asked);
  }
}

TEST(LocationsTest, LocalProgramTakesThePathAsItIs) {
  LocationPlatform platform;
  platform.executable_path = "C:\\Player\\Player.exe";
  Locations locations(platform);
  locations.DetectRemoteProgram();
  // For a local program these modes hand the path back unchanged, even an empty one. The caller
  // therefore cannot take a non-empty answer as proof that the file exists.
  for (const uint16_t mode : {kRecorderMode, uint16_t{0}, uint16_t{3}}) {
    EXPECT_EQ(kRecording, locations.ResolveRecordingPath(kRecording, mode));
    EXPECT_EQ("", locations.ResolveRecordingPath("", mode));
  }
  // Not even tested for existence.
  EXPECT_TRUE(platform.asked.empty());
}

}  // namespace
}  // namespace torvane::config
