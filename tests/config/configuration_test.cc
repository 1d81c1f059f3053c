/*
 * Checks how the database directory setting is read from the INI file, first against a recording
 * double and then against a real file. The double notes the arguments of the latest read and can
 * answer a completely full buffer, which pins down both the request and the cut to 259 characters.
 * The file cases go through the default platform instead, so they share one file on disk and each
 * case has to put it into its own starting state.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/profile_platform.h"
#include "support/windows_directory.h"

namespace torvane::config {
namespace {

// Records the profile read and answers it as the shared double does, or,
// with `fill_whole_buffer`, as a backend that answers a whole buffer.
class ProfilePlatform : public testing::ProfilePlatform {
 public:
  ProfilePlatform() : testing::ProfilePlatform(platform::Platform::Default()) {}

  bool fill_whole_buffer = false;
  std::string section, key, default_value, file_name;
  uint32_t size = 0;

  std::string ReadProfileString(const char* section_name, const char* key_name,
                                const char* default_text, uint32_t buffer_size,
                                const char* file) override {
    section = section_name;
    key = key_name;
    default_value = default_text;
    file_name = file;
    size = buffer_size;
    // The base class is called even when its answer is about to be replaced, so its read count
    // still advances.
    std::string value = testing::ProfilePlatform::ReadProfileString(
        section_name, key_name, default_text, buffer_size, file);
    // For a buffer of 260 this gives 260 characters, one more than fits beside a terminating null,
    // so the reader has to cut the text itself.
    return fill_whole_buffer ? std::string(buffer_size, 'x') : value;
  }
};

TEST(ConfigurationTest, ReadsDomOfGeneralFromTheBareFileName) {
  ProfilePlatform platform;
  platform.set_dom("D:\\Rec");
  EXPECT_EQ("D:\\Rec", ReadDatabaseDirectorySetting(platform));
  EXPECT_EQ(1, platform.profile_reads());
  EXPECT_EQ("General", platform.section);
  EXPECT_EQ("DOM", platform.key);
  EXPECT_EQ("", platform.default_value);
  // 260 counts the terminating null, which leaves 259 characters of text.
  EXPECT_EQ(260u, platform.size);
  EXPECT_EQ("VokMulti.INI", platform.file_name);
}

TEST(ConfigurationTest, ReadsAfreshEveryTime) {
  ProfilePlatform platform;
  platform.set_dom("D:\\Rec");
  EXPECT_EQ("D:\\Rec", ReadDatabaseDirectorySetting(platform));
  platform.set_dom("");
  EXPECT_EQ("", ReadDatabaseDirectorySetting(platform));
  EXPECT_EQ(2, platform.profile_reads());
}

TEST(ConfigurationTest, KeepsAtMost259Characters) {
  ProfilePlatform platform;
  platform.set_dom(std::string(300, 'a'));
  EXPECT_EQ(std::string(259, 'a'), ReadDatabaseDirectorySetting(platform));
  platform.fill_whole_buffer = true;
  EXPECT_EQ(std::string(259, 'x'), ReadDatabaseDirectorySetting(platform));
}

// The real file, in the folder where the platform looks up a bare name.
class ConfigurationFile {
 public:
  // The file name is appended directly, so the directory text has to end with its own separator.
  ConfigurationFile() : path_(testing::WindowsDirectoryForTests() + kConfigurationFile) {}
  ~ConfigurationFile() { Remove(); }
  // A copy would delete the same file a second time, possibly while the other object still needs
  // it.
  ConfigurationFile(const ConfigurationFile&) = delete;
  ConfigurationFile& operator=(const ConfigurationFile&) = delete;

  void Write(const std::string& content) const {
    // Binary mode keeps the \r\n line ends exactly as the cases spell them.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file << content;
    ASSERT_TRUE(file.good());
  }
  void Remove() const { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

struct FileCase {
  const char* name;
  bool write_file;
  std::string content;
  std::string expected;
};

TEST(ConfigurationFileTest, ReadsTheValueFromTheFile) {
  const FileCase cases[] = {
      {"plain", true, "[General]\r\nDOM=D:\\Rec\r\n", "D:\\Rec"},
      {"no file", false, "", ""},
      {"key in lower case, section in capitals", true, "[GENERAL]\r\ndom=/srv/rec\r\n", "/srv/rec"},
      {"empty value", true, "[General]\r\nDOM=\r\n", ""},
      {"other section only", true, "[Other]\r\nDOM=D:\\Rec\r\n", ""},
      {"300 characters", true, "[General]\r\nDOM=" + std::string(300, 'v') + "\r\n",
       std::string(259, 'v')},
  };
  ConfigurationFile file;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.write_file) {
      file.Write(c.content);
    } else {
      // The case before has left its file behind; without this removal "no file" would read D:\Rec
      // from "plain".
      file.Remove();
    }
    EXPECT_EQ(c.expected, ReadDatabaseDirectorySetting(platform::Platform::Default()));
  }
}

}  // namespace
}  // namespace torvane::config
