// A platform for tests of the library state: it supplies the "DOM" setting
// (as ProfilePlatform does) and the executable's path that a test chooses,
// and records the debugger texts and the AVI files opened. Everything else
// goes to the target.
#ifndef TORVANE_TESTS_SUPPORT_TEST_PLATFORM_H_
#define TORVANE_TESTS_SUPPORT_TEST_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/profile_platform.h"
#include "torvane/torvane.h"

namespace torvane::testing {

class TestPlatform : public ProfilePlatform {
 public:
  explicit TestPlatform(platform::Platform& target) : ProfilePlatform(target) {}

  // The executable's path; until this is called, the target's.
  void set_executable_path(const std::string& path) {
    executable_path_ = path;
    has_executable_path_ = true;
  }

  const std::vector<std::string>& debug_texts() const { return debug_texts_; }
  const std::vector<std::string>& avi_opens() const { return avi_opens_; }
  void clear_avi_opens() { avi_opens_.clear(); }

  std::string ExecutablePath() override;
  platform::Status OpenAviFile(const std::string& path,
                               std::unique_ptr<platform::AviFile>* file) override;
  void DebugOutput(const char* text) override;
  // The target's own answer: FindFirstExists is the target's too.
  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    return target().CountLeadingMissing(paths);
  }

 private:
  std::string executable_path_;
  bool has_executable_path_ = false;
  std::vector<std::string> debug_texts_;
  std::vector<std::string> avi_opens_;
};

// The contents of six record tables, for comparison.
struct TableContents {
  std::vector<std::string> names;
  std::vector<uint8_t> kinds;
  std::vector<std::string> starts;
  std::vector<std::string> ends;
  std::vector<uint32_t> offsets;
  std::vector<std::string> paths;

  bool operator==(const TableContents& other) const;
  bool operator!=(const TableContents& other) const { return !(*this == other); }
};

TableContents ContentsOf(const CStringArray& names, const CByteArray& kinds,
                         const CStringArray& starts, const CStringArray& ends,
                         const CDWordArray& offsets, const CStringArray& paths);

// The six lengths, in record-table order.
std::vector<int32_t> LengthsOf(const CStringArray& names, const CByteArray& kinds,
                               const CStringArray& starts, const CStringArray& ends,
                               const CDWordArray& offsets, const CStringArray& paths);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_TEST_PLATFORM_H_
