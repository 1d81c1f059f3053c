/*
 * Sits between the code under test and a target platform: it notes AVI opens and debugger texts
 * before passing them on, and answers the executable's path itself once a test has set one.
 * ContentsOf copies six library arrays into plain vectors that compare with ==.
 */
#include "support/test_platform.h"

namespace torvane::testing {
namespace {

std::vector<std::string> TextsOf(const CStringArray& array) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < array.GetSize(); ++i) texts.emplace_back(array.GetAt(i));
  return texts;
}

}  // namespace

std::string TestPlatform::ExecutablePath() {
  // A flag decides, not an empty string, so a test can also choose an empty path.
  return has_executable_path_ ? executable_path_ : PlatformWrapper::ExecutablePath();
}

platform::Status TestPlatform::OpenAviFile(const std::string& path,
                                           std::unique_ptr<platform::AviFile>* file) {
  // Noted before the call, so opens that fail are recorded too.
  avi_opens_.push_back(path);
  return PlatformWrapper::OpenAviFile(path, file);
}

void TestPlatform::DebugOutput(const char* text) {
  // Makes a copy, so the caller's buffer may change afterwards; the text must not be null.
  debug_texts_.emplace_back(text);
  PlatformWrapper::DebugOutput(text);
}

bool TableContents::operator==(const TableContents& other) const {
  return names == other.names && kinds == other.kinds && starts == other.starts &&
         ends == other.ends && offsets == other.offsets && paths == other.paths;
}

// Each array is read by its own length, so arrays of unequal length are copied as they stand.
TableContents ContentsOf(const CStringArray& names, const CByteArray& kinds,
                         const CStringArray& starts, const CStringArray& ends,
                         const CDWordArray& offsets, const CStringArray& paths) {
  TableContents contents;
  contents.names = TextsOf(names);
  for (int32_t i = 0; i < kinds.GetSize(); ++i) contents.kinds.push_back(kinds.GetAt(i));
  contents.starts = TextsOf(starts);
  contents.ends = TextsOf(ends);
  for (int32_t i = 0; i < offsets.GetSize(); ++i) contents.offsets.push_back(offsets.GetAt(i));
  contents.paths = TextsOf(paths);
  return contents;
}

std::vector<int32_t> LengthsOf(const CStringArray& names, const CByteArray& kinds,
                               const CStringArray& starts, const CStringArray& ends,
                               const CDWordArray& offsets, const CStringArray& paths) {
  return {names.GetSize(), kinds.GetSize(),   starts.GetSize(),
          ends.GetSize(),  offsets.GetSize(), paths.GetSize()};
}

}  // namespace torvane::testing
