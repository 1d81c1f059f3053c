// A recording made on Linux in a folder whose name is beyond ASCII, read
// through the DLL: the Linux recorder writes the records' paths in the
// recorder's ANSI code page (1252 by default), the bytes a Windows recorder
// writes, and the Linux host names the folder in Unicode, as the wide calls
// here do. The DLL finds every clip: a refresh prunes none, and the last
// clip's end comes from its file.
#include <torvane/torvane.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

constexpr const char* kStamps[] = {"20240301120000000", "20240301120100000", "20240301120200000"};

// The host's file of that Unicode name: written with the wide calls, which
// name it as the Linux host does, whatever the code page.
bool WriteWideFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

// ASCII text, widened.
std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(LinuxRecordingTest, AFolderNamedBeyondAsciiLoadsWithEveryClip) {
  ASSERT_EQ(::GetACP(), 1252u) << "the test's records are in code page 1252";
  TempDir dir;
  const std::string folder = dir.win();
  ASSERT_TRUE(std::all_of(folder.begin(), folder.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << folder;
  // "recé\Cam1": é is U+00E9 for the host, byte 0xE9 in code page 1252.
  const std::wstring clips = Widened(dir.win()) + L"rec\u00e9\\Cam1\\";
  ASSERT_NE(::CreateDirectoryW((Widened(dir.win()) + L"rec\u00e9").c_str(), nullptr), FALSE);
  ASSERT_NE(::CreateDirectoryW(clips.c_str(), nullptr), FALSE);
  RecordFields record;
  record.directory = dir.win() + "rec\xE9\\Cam1";
  DbBuilder database;
  for (const char* stamp : kStamps) {
    record.stamp = stamp;
    database.AppendRecord(record);
    ASSERT_TRUE(WriteWideFile(clips + L"Event" + Widened(stamp) + L".avi",
                              AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build()));
  }
  dir.WriteFile("Cam3.db", database.Bytes());
  ASSERT_EQ(TorvaneSetDatabaseDirectory(dir.win().c_str()), 1);

  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;
  // Camera 3, index 2: no other test of the program uses it. The refresh
  // drops every clip whose file it cannot find.
  ASSERT_EQ(LoadDBNoReLoad(2, 0, 1), 1);
  ASSERT_EQ(GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 2, 0), 1);
  EXPECT_EQ(TorvaneSetDatabaseDirectory(nullptr), 1);
  ASSERT_EQ(names->size, 3) << "clips were pruned";
  EXPECT_EQ(std::string(paths->data[2]), dir.win() + "rec\xE9\\Cam1\\Event" + kStamps[2] + ".avi");
  EXPECT_EQ(std::string(ends->data[2]), "20240301120201000") << "the last clip was not probed";
}

}  // namespace
}  // namespace torvane::testing
