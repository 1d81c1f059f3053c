// The POSIX backend's code page: record paths in the recorder's ANSI code
// page name the host's UTF-8 files, and the host paths it hands out in
// Windows form are in that code page. POSIX only; on Windows the system
// itself reads narrow paths in its ANSI code page, so this file is empty
// there.
#ifndef _WIN32

#include "platform/posix/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/paths.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace torvane::platform::posix {
namespace {

using testing::ScopedVariable;

struct Conversion {
  const char* code_page;  // TORVANE_CODE_PAGE; null for unset
  std::string ansi;
  std::string utf8;
  bool ok;  // whether the text converts both ways
};

TEST(CodePageTest, ConvertsBetweenTheCodePageAndUtf8BothWaysOrRefuses) {
  const Conversion cases[] = {
      {nullptr, "D:\\Rec\\Cam1", "D:\\Rec\\Cam1", true},
      {nullptr, "D:\\rec\xE9", "D:\\rec\xC3\xA9", true},  // é, 1252 by default
      {"", "\x80 \xFC", "\xE2\x82\xAC \xC3\xBC", true},   // € ü, empty is the default
      {"1252",
       "Stra\xDF"
       "e",
       "Stra\xC3\x9F"
       "e",
       true},  // ß
      {"1250",
       "\x9A"
       "koda",
       "\xC5\xA1"
       "koda",
       true},                                     // š in Central European
      {"1251", "\xE9", "\xD0\xB9", true},         // й in Cyrillic
      {"932", "\x95\x5C", "\xE8\xA1\xA8", true},  // 表: its second byte is a '\'
      {"1252", "abc", "abc", true},               // ASCII needs no code page
      {"no-number", "abc", "abc", true},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(std::string("code page ") + (c.code_page ? c.code_page : "unset") + ": " + c.utf8);
    ScopedVariable code_page(kCodePageVariable, c.code_page);
    std::string utf8 = "stale";
    std::string ansi = "stale";
    EXPECT_EQ(AnsiToUtf8(c.ansi, &utf8), c.ok);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, &ansi), c.ok);
    EXPECT_EQ(ansi, c.ansi);
  }
}

struct Refusal {
  const char* code_page;
  std::string text;
  bool from_ansi;  // AnsiToUtf8 when true, Utf8ToAnsi when false
};

TEST(CodePageTest, RefusesWhatTheOtherSideCannotHoldAndUnknownCodePages) {
  const Refusal cases[] = {
      {"1252", "\x81", true},           // a byte 1252 leaves undefined
      {"932", "\x95", true},            // a lead byte without its trail byte
      {"1252", "\xE6\x97\xA5", false},  // 日 has no place in 1252
      {"1252", "\xC3", false},          // not UTF-8: cut short
      {"1252", "\xFF\xFE", false},      // not UTF-8 at all
      {"99999", "\xE9", true},          // no such code page
      {"no-number", "\xC3\xA9", false},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string("code page ") + c.code_page + ": " + c.text);
    ScopedVariable code_page(kCodePageVariable, c.code_page);
    std::string converted = "stale";
    EXPECT_FALSE(c.from_ansi ? AnsiToUtf8(c.text, &converted) : Utf8ToAnsi(c.text, &converted));
    EXPECT_EQ(converted, "");
  }
  EXPECT_TRUE(IsKnownCodePage("1252"));
  EXPECT_TRUE(IsKnownCodePage("932"));
  EXPECT_FALSE(IsKnownCodePage("99999"));
  EXPECT_FALSE(IsKnownCodePage("utf-8"));
  EXPECT_FALSE(IsKnownCodePage(""));
}

// A record path written as the recorder writes it, in its code page, finds
// the host's file of that name, which the host spells in UTF-8.
TEST(CodePageTest, ARecordPathInTheCodePageFindsTheHostsFile) {
  testing::TempDir drive;
  drive.WriteFile("rec\xC3\xA9\\Event20240301120000000.avi", std::string("clip"));
  ScopedVariable drive_d("TORVANE_DRIVE_D", drive.host());
  ScopedVariable no_map("TORVANE_MAP", nullptr);
  const std::string recorded = "D:\\rec\xE9\\Event20240301120000000.avi";
  Platform& platform = Platform::Default();
  {
    ScopedVariable code_page(kCodePageVariable, nullptr);
    std::string host;
    ASSERT_TRUE(ResolveHostPath(recorded, &host));
    EXPECT_EQ(host, drive.HostPath("rec\xC3\xA9\\Event20240301120000000.avi"));
    EXPECT_TRUE(platform.FindFirstExists(recorded));
    EXPECT_TRUE(platform.FindFirstExists("d:\\REC\xE9\\event20240301120000000.AVI"));
    // The host's own spelling is not the record's: 0xC3 0xA9 is "Ã©" in 1252.
    EXPECT_FALSE(platform.FindFirstExists("D:\\rec\xC3\xA9\\Event20240301120000000.avi"));
    // A byte the code page does not define names nothing.
    EXPECT_FALSE(platform.FindFirstExists("D:\\rec\x81"));
  }
  // Told another code page, the same bytes name another name.
  ScopedVariable code_page(kCodePageVariable, "1251");
  EXPECT_FALSE(platform.FindFirstExists(recorded));
}

// The program's own path, which the backend hands out in Windows form, is
// in the code page as well.
TEST(CodePageTest, TheProgramsPathIsInTheCodePage) {
  ScopedVariable code_page(kCodePageVariable, nullptr);
  const std::string path = Platform::Default().ExecutablePath();
  ASSERT_FALSE(path.empty());
  std::string host;
  ASSERT_TRUE(AnsiToUtf8(path, &host));
  std::string back;
  ASSERT_TRUE(Utf8ToAnsi(host, &back));
  EXPECT_EQ(back, path);
}

}  // namespace
}  // namespace torvane::platform::posix

#endif  // _WIN32
