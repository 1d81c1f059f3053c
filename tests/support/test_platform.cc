#include "support/test_platform.h"

#include <cstring>

namespace torvane::testing {
namespace {

bool EqualIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

std::vector<std::string> TextsOf(const CStringArray& array) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < array.GetSize(); ++i) texts.emplace_back(array.GetAt(i));
  return texts;
}

}  // namespace

uint32_t TestPlatform::ReadProfileString(const char* section, const char* key,
                                         const char* default_value, char* buffer, uint32_t size,
                                         const char* file_name) {
  if (!has_dom_ || !EqualIgnoringCase(file_name, "VokMulti.INI") ||
      !EqualIgnoringCase(section, "General") || !EqualIgnoringCase(key, "DOM")) {
    return PlatformWrapper::ReadProfileString(section, key, default_value, buffer, size, file_name);
  }
  if (size == 0) return 0;
  const uint32_t count = dom_.size() < size - 1 ? static_cast<uint32_t>(dom_.size()) : size - 1;
  std::memcpy(buffer, dom_.data(), count);
  buffer[count] = '\0';
  return count;
}

std::string TestPlatform::ExecutablePath() {
  return has_executable_path_ ? executable_path_ : PlatformWrapper::ExecutablePath();
}

platform::Status TestPlatform::OpenAviFile(const std::string& path,
                                           std::unique_ptr<platform::AviFile>* file) {
  avi_opens_.push_back(path);
  return PlatformWrapper::OpenAviFile(path, file);
}

void TestPlatform::DebugOutput(const char* text) {
  debug_texts_.emplace_back(text);
  PlatformWrapper::DebugOutput(text);
}

bool TableContents::operator==(const TableContents& other) const {
  return names == other.names && kinds == other.kinds && starts == other.starts &&
         ends == other.ends && offsets == other.offsets && paths == other.paths;
}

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
