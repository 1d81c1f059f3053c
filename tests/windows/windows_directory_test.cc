// Where a test places a profile file that the library names without a
// folder: the folder that WindowsDirectoryForTests gives is the one that
// GetPrivateProfileStringA searches (under Wine, the prefix's
// drive_c/windows, "C:\windows\").
#include "support/windows_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <windows.h>

namespace {

TEST(WindowsDirectoryTest, IsWhereAProfileNamedWithoutAFolderIsFound) {
  const std::string folder = torvane::testing::WindowsDirectoryForTests();
  ASSERT_GE(folder.size(), 4u);
  EXPECT_EQ(folder.back(), '\\');
  char windows[MAX_PATH] = {};
  ASSERT_NE(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  EXPECT_EQ(folder, std::string(windows) + "\\");

  // A name of this process's own, so that no other program's file is touched.
  const std::string name =
      "TorvaneWindowsDirectory" + std::to_string(::GetCurrentProcessId()) + ".ini";
  {
    std::ofstream file(folder + name, std::ios::binary);
    ASSERT_TRUE(file) << folder + name;
    file << "[General]\r\nDOM=D:\\Placed\r\n";
  }
  char value[260] = {};
  DWORD length =
      ::GetPrivateProfileStringA("General", "DOM", "", value, sizeof(value), name.c_str());
  EXPECT_EQ(std::remove((folder + name).c_str()), 0);
  EXPECT_EQ(std::string(value, length), "D:\\Placed");
}

}  // namespace
