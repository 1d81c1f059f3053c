#include "config/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/windows_directory.h"

namespace torvane::config {
namespace {

// Records the profile read and answers it as a backend would: at most
// size - 1 characters and a NUL, or, with `fill_whole_buffer`, as a backend
// that forgets the NUL.
class ProfilePlatform : public platform::PlatformWrapper {
 public:
  ProfilePlatform() : PlatformWrapper(platform::Platform::Default()) {}

  std::string value;
  bool fill_whole_buffer = false;
  int reads = 0;
  std::string section, key, default_value, file_name;
  uint32_t size = 0;

  uint32_t ReadProfileString(const char* section_name, const char* key_name,
                             const char* default_text, char* buffer, uint32_t buffer_size,
                             const char* file) override {
    ++reads;
    section = section_name;
    key = key_name;
    default_value = default_text;
    file_name = file;
    size = buffer_size;
    if (fill_whole_buffer) {
      std::memset(buffer, 'x', buffer_size);
      return buffer_size;
    }
    const std::size_t copied = value.size() < buffer_size - 1 ? value.size() : buffer_size - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<uint32_t>(copied);
  }
};

TEST(ConfigurationTest, ReadsDomOfGeneralFromTheBareFileName) {
  ProfilePlatform platform;
  platform.value = "D:\\Rec";
  EXPECT_EQ("D:\\Rec", ReadDatabaseDirectorySetting(platform));
  EXPECT_EQ(1, platform.reads);
  EXPECT_EQ("General", platform.section);
  EXPECT_EQ("DOM", platform.key);
  EXPECT_EQ("", platform.default_value);
  EXPECT_EQ(260u, platform.size);
  EXPECT_EQ("VokMulti.INI", platform.file_name);
}

TEST(ConfigurationTest, ReadsAfreshEveryTime) {
  ProfilePlatform platform;
  platform.value = "D:\\Rec";
  EXPECT_EQ("D:\\Rec", ReadDatabaseDirectorySetting(platform));
  platform.value = "";
  EXPECT_EQ("", ReadDatabaseDirectorySetting(platform));
  EXPECT_EQ(2, platform.reads);
}

TEST(ConfigurationTest, KeepsAtMost259Characters) {
  ProfilePlatform platform;
  platform.value = std::string(300, 'a');
  EXPECT_EQ(std::string(259, 'a'), ReadDatabaseDirectorySetting(platform));
  platform.fill_whole_buffer = true;
  EXPECT_EQ(std::string(259, 'x'), ReadDatabaseDirectorySetting(platform));
}

// The real file, in the folder where the platform looks up a bare name.
class ConfigurationFile {
 public:
  ConfigurationFile() : path_(testing::WindowsDirectoryForTests() + kConfigurationFile) {}
  ~ConfigurationFile() { Remove(); }
  ConfigurationFile(const ConfigurationFile&) = delete;
  ConfigurationFile& operator=(const ConfigurationFile&) = delete;

  void Write(const std::string& content) const {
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
      {"key in lower case, section in capitals", true, "[GENERAL]\r\ndom=/srv/rec\r\n",
       "/srv/rec"},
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
      file.Remove();
    }
    EXPECT_EQ(c.expected, ReadDatabaseDirectorySetting(platform::Platform::Default()));
  }
}

}  // namespace
}  // namespace torvane::config
