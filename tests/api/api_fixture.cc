/*
 * Sets up a temporary database folder that the suite's tests share and names it in a profile
 * before the first test runs. The record and clip helpers both use that folder's Rec, so a record
 * and its clip meet through an equal stamp.
 */
#include "api/api_fixture.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "support/avi_writer.h"
#include "support/windows_directory.h"

namespace torvane::testing {

std::string Text(const CStringArray* array, int32_t i) { return array->data[i]; }

std::string LastProblem() {
  // The first call only asks for the length, which leaves out the NUL: an empty problem gives 0
  // and a buffer of 1.
  const int32_t length = TorvaneLastProblem(nullptr, 0);
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  EXPECT_EQ(TorvaneLastProblem(buffer.data(), static_cast<int32_t>(buffer.size())), length);
  return std::string(buffer.data());
}

TempDir* ApiTest::dir_ = nullptr;
std::string ApiTest::ini_;

void ApiTest::SetUpTestSuite() {
  dir_ = new TempDir;
  // Read at slot creation, not at load: in place before the first call.
  ini_ = WindowsDirectoryForTests() + "VokMulti.INI";
  // Closed, and so flushed, when this function returns, before a test can make a slot.
  std::ofstream ini(ini_, std::ios::binary);
  ini << "[General]\r\nDOM=" << dir_->win() << "\r\n";
}

void ApiTest::TearDownTestSuite() {
  std::remove(ini_.c_str());
  delete dir_;
  dir_ = nullptr;
}

RecordFields ApiTest::Record(const std::string& stamp) {
  RecordFields fields;
  fields.stamp = stamp;
  fields.directory = dir_->WinPath("Rec");
  return fields;
}

void ApiTest::WriteClip(const std::string& stamp, int text_samples) {
  dir_->WriteFile(
      "Rec\\Event" + stamp + ".avi",
      AviWriter().AddStream("vids", 1, 1).AddStream("txts", text_samples, text_samples).Build());
}

}  // namespace torvane::testing
