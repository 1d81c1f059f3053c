// Private-profile reads through the backend of this build, into buffers of
// chosen sizes. One table of file contents and queries, with one expected
// answer per row, holds for the POSIX reader and for the system's
// GetPrivateProfileStringA alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/windows_directory.h"

#ifdef _WIN32
#include <direct.h>

#include "platform/win32/internal.h"
#else
#include <unistd.h>

#include "platform/posix/internal.h"
#endif

namespace torvane::platform {
namespace {

// The backend of this build, whose entry points have the same names on both.
#ifdef _WIN32
namespace backend = win32;
#else
namespace backend = posix;
#endif

// The text of a literal, embedded NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the NUL the compiler puts after a literal, and N - 1 leaves that one out. The
  // explicit length is what carries an inner NUL into the string: without it, "ab\0cd" would end
  // after "ab" and the row about a NUL in a value would test nothing.
  return std::string(text, N - 1);
}

// `text` as UTF-16LE with a byte-order mark.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xff\xfe";
  for (char c : text) {
    // Low byte first, then a zero high byte, so '[' becomes 5B 00. This is enough for the ASCII
    // texts used here; it does not decode multi-byte characters.
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A value of `length` characters: "A", then the digits over and over.
std::string LongValue(size_t length) {
  // The digit at each position is the position modulo 10, so LongValue(12) is "A12345678901". A
  // shorter value is therefore a prefix of a longer one, and LongValue(259) is what must remain of
  // LongValue(5000) in a buffer of 260. The first character is there from the start, so a length
  // of 0 would still give "A".
  std::string value = "A";
  while (value.size() < length) value += static_cast<char>('0' + value.size() % 10);
  return value;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the line ends as the rows spell them. In text mode Windows would write a CR
  // before every LF, and the rows for bare LF files would no longer hold what they name.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may reach the disk only here.
  return std::fclose(file) == 0 && written;
}

// Writes profile files into the Windows directory, where a bare file name is
// looked up, and removes them again.
class ProfileTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so this runs after every one. A path may be
  // listed twice or be gone already through Drop; std::remove then just fails, and its result is
  // ignored.
  ~ProfileTest() override {
    for (const std::string& path : written_) std::remove(path.c_str());
  }

  // The name is joined to the directory as it stands, so the directory must end in its separator.
  // An existing file is overwritten. A failed ASSERT_TRUE leaves only this function, before the
  // path is recorded; the calling test is marked as failed but goes on.
  void Put(const std::string& file_name, const std::string& bytes) {
    std::string path = testing::WindowsDirectoryForTests() + file_name;
    ASSERT_TRUE(WriteBytes(path, bytes)) << path;
    written_.push_back(path);
  }

  // The result is ignored because the file is usually absent when a row without a file calls this.
  void Drop(const std::string& file_name) {
    std::remove((testing::WindowsDirectoryForTests() + file_name).c_str());
  }

  // The answer and the text of one read through the backend, into a buffer
  // of `size` characters.
  static std::string Read(const char* file_name, const char* section, const char* key,
                          const char* default_value, uint32_t size, uint32_t* count) {
    // The buffer is 16 characters larger than the backend is told. With a size of 0 there is then
    // still something to look at, and the '#' fill makes a character the backend wrote stand out
    // from one it left alone.
    std::vector<char> buffer(size + 16, '#');
    *count =
        backend::ReadProfileString(section, key, default_value, buffer.data(), size, file_name);
    // The count leaves out the terminator, so it must stay below the size: at most 259 for 260.
    // For size 0 the limit becomes 1, which admits a count of 0 alone.
    EXPECT_LT(*count, size == 0 ? 1 : size);
    // A buffer of size 0 has no place for a terminator, so the check below cannot apply. The
    // caller gets the raw fill and can see whether it was touched.
    if (size == 0) return std::string(buffer.data(), 16);
    EXPECT_EQ(buffer[*count], '\0') << "not terminated after " << *count << " characters";
    // Built from the count instead of up to the first NUL, so a NUL inside the counted part shows
    // up as a difference in the caller's comparison.
    return std::string(buffer.data(), *count);
  }

 private:
  // Full paths of the files Put has written, kept for the destructor.
  std::vector<std::string> written_;
};

// One row: the file, the query put to it, and the count and text that must come back.
struct ProfileCase {
  const char* name;
  std::string content;  // empty: no file
  const char* section;
  const char* key;
  const char* default_value;
  // In characters, terminator included, so a size of 10 leaves room for 9 of text.
  uint32_t size;
  // Length of `text`, terminator left out.
  uint32_t count;
  std::string text;
};

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
  const std::string kLong = LongValue(300);
  // Most rows pass "def" as the default, so that a key that is found but empty (count 0) differs
  // from one that is not found (count 3). Quotes go only as a matching outer pair: "a"b" in quotes
  // gives a"b, 3 characters. The default loses its trailing blanks but keeps its leading ones: "
  // def  " comes back as "  def", 5 characters.
  const ProfileCase kCases[] = {
      {"plain", "[General]\r\nDOM=D:\\Data\r\n", "General", "DOM", "", 260, 7, "D:\\Data"},
      {"names ignore case", "[GENERAL]\r\ndom=D:\\Case\r\n", "general", "Dom", "def", 260, 7,
       "D:\\Case"},
      {"blanks inside the brackets", "[ General ]\r\nDOM=inner-blanks\r\n", " General ", "DOM",
       "def", 260, 12, "inner-blanks"},
      {"indented lines", "   [General]   \r\n   DOM=indented\r\n", "General", "DOM", "def", 260, 8,
       "indented"},
      {"blanks around key, value and query", "[General]\r\n  DOM  =   value with blanks   \r\n",
       " General ", " DOM ", "def", 260, 17, "value with blanks"},
      {"tabs are blanks", "[General]\r\n\tDOM\t=\tvalue-tab\t\r\n", "General", "DOM", "def", 260, 9,
       "value-tab"},
      {"double quotes", "[General]\r\nDOM=\"D:\\Quoted Dir\"\r\n", "General", "DOM", "def", 260, 13,
       "D:\\Quoted Dir"},
      {"single quotes", "[General]\r\nDOM='D:\\Single'\r\n", "General", "DOM", "def", 260, 9,
       "D:\\Single"},
      {"no closing quote", "[General]\r\nDOM=\"D:\\Open\r\n", "General", "DOM", "def", 260, 8,
       "\"D:\\Open"},
      {"quotes that differ", "[General]\r\nDOM=\"abc'\r\n", "General", "DOM", "def", 260, 5,
       "\"abc'"},
      {"closing quote only", "[General]\r\nDOM=abc\"\r\n", "General", "DOM", "def", 260, 4,
       "abc\""},
      {"outer pair only", "[General]\r\nDOM=\"a\"b\"\r\n", "General", "DOM", "def", 260, 3, "a\"b"},
      {"trimmed before the quotes go", "[General]\r\nDOM=  \"quoted\"  \r\n", "General", "DOM",
       "def", 260, 6, "quoted"},
      {"blanks inside quotes kept", "[General]\r\nDOM=\"  in blanks  \"\r\n", "General", "DOM",
       "def", 260, 13, "  in blanks  "},
      {"a lone quote", "[General]\r\nDOM=\"\r\n", "General", "DOM", "def", 260, 1, "\""},
      {"empty quotes", "[General]\r\nDOM=\"\"\r\n", "General", "DOM", "def", 260, 0, ""},
      {"semicolon starts a key", "[General]\r\n;DOM=commented\r\n", "General", "DOM", "def", 260, 3,
       "def"},
      {"that key", "[General]\r\n;DOM=commented\r\n", "General", ";DOM", "def", 260, 9,
       "commented"},
      {"hash starts a key", "[General]\r\n#DOM=hashed\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"comment line before", "[General]\r\n; a comment line\r\nDOM=after-comment\r\n", "General",
       "DOM", "def", 260, 13, "after-comment"},
      {"no inline comments", "[General]\r\nDOM=D:\\Data ; trailing comment\r\n", "General", "DOM",
       "", 260, 26, "D:\\Data ; trailing comment"},
      {"first section wins",
       "[General]\r\nDOM=first\r\n[Other]\r\nX=1\r\n[General]\r\nDOM=second\r\n", "General", "DOM",
       "", 260, 5, "first"},
      {"repeated section not searched", "[General]\r\nA=1\r\n[General]\r\nDOM=only-in-second\r\n",
       "General", "DOM", "def", 260, 3, "def"},
      {"first key wins", "[General]\r\nDOM=first\r\nDOM=second\r\n", "General", "DOM", "", 260, 5,
       "first"},
      {"empty value", "[General]\r\nDOM=\r\n", "General", "DOM", "def", 260, 0, ""},
      {"blank value", "[General]\r\nDOM=    \r\n", "General", "DOM", "def", 260, 0, ""},
      {"key without equals", "[General]\r\nDOM\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"LF line ends", "[General]\nA=1\nDOM=lf\nB=2\n", "General", "DOM", "def", 260, 2, "lf"},
      {"CR line ends", "[General]\rA=1\rDOM=cr\rB=2\r", "General", "DOM", "def", 260, 2, "cr"},
      {"no line end at the end", "[General]\r\nDOM=last", "General", "DOM", "def", 260, 4, "last"},
      {"high bytes unchanged",
       "[General]\r\nDOM=D:\\Donn\xe9"
       "es\x80\r\n",
       "General", "DOM", "def", 260, 11,
       "D:\\Donn\xe9"
       "es\x80"},
      {"UTF-16LE file", Utf16("[General]\r\nDOM=utf16-value\r\n"), "General", "DOM", "def", 260, 11,
       "utf16-value"},
      {"300 characters, size 260", "[General]\r\nDOM=" + kLong + "\r\n", "General", "DOM", "", 260,
       259, kLong.substr(0, 259)},
      {"300 characters, size 10", "[General]\r\nDOM=" + kLong + "\r\n", "General", "DOM", "", 10, 9,
       kLong.substr(0, 9)},
      {"300 characters, size 2", "[General]\r\nDOM=" + kLong + "\r\n", "General", "DOM", "", 2, 1,
       "A"},
      {"300 characters, size 1", "[General]\r\nDOM=" + kLong + "\r\n", "General", "DOM", "", 1, 0,
       ""},
      {"259 characters", "[General]\r\nDOM=" + LongValue(259) + "\r\n", "General", "DOM", "", 260,
       259, LongValue(259)},
      {"260 characters", "[General]\r\nDOM=" + LongValue(260) + "\r\n", "General", "DOM", "", 260,
       259, LongValue(259)},
      {"5000 characters", "[General]\r\nDOM=" + LongValue(5000) + "\r\n", "General", "DOM", "", 260,
       259, LongValue(259)},
      {"300 quoted characters", "[General]\r\nDOM=\"" + kLong + "\"\r\n", "General", "DOM", "", 260,
       259, kLong.substr(0, 259)},
      {"text after the bracket", "[General] ; comment\r\nDOM=after\r\n", "General", "DOM", "def",
       260, 5, "after"},
      {"letters after the bracket", "[General]xyz\r\nDOM=after\r\n", "General", "DOM", "def", 260,
       5, "after"},
      {"name to the last bracket", "[General]x]\r\nDOM=inner\r\n", "General", "DOM", "def", 260, 3,
       "def"},
      {"that name", "[General]x]\r\nDOM=inner\r\n", "General]x", "DOM", "def", 260, 5, "inner"},
      {"no closing bracket", "[General\r\nDOM=open\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"empty key name", "[General]\r\n=emptykey\r\nDOM=x\r\n", "General", "", "def", 260, 8,
       "emptykey"},
      {"inner blanks in a key", "[General]\r\nD O M=spaced\r\n", "General", "D O M", "def", 260, 6,
       "spaced"},
      {"split at the first equals", "[General]\r\nDOM=a=b\r\n", "General", "DOM", "", 260, 3,
       "a=b"},
      {"value ends at a NUL", Bytes("[General]\r\nDOM=ab\0cd\r\n"), "General", "DOM", "", 260, 2,
       "ab"},
      {"trailing backslash", "[General]\r\nDOM = D:\\Data\\ \r\n", "General", "DOM", "", 260, 8,
       "D:\\Data\\"},
      {"key in another section", "[Other]\r\nDOM=x\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"missing section", "[Other]\r\nA=1\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"missing key", "[General]\r\nA=1\r\n", "General", "DOM", "def", 260, 3, "def"},
      {"missing key, default cut", "[General]\r\nA=1\r\n", "General", "DOM", "abcdefghij", 5, 4,
       "abcd"},
      {"missing file", std::string(), "General", "DOM", "def", 260, 3, "def"},
      {"missing file, trailing blanks", std::string(), "General", "DOM", "def   ", 260, 3, "def"},
      {"missing file, leading blanks kept", std::string(), "General", "DOM", "  def  ", 260, 5,
       "  def"},
      {"missing file, null default", std::string(), "General", "DOM", nullptr, 260, 0, ""},
      {"missing file, default cut", std::string(), "General", "DOM", "abcdefghij", 5, 4, "abcd"},
  };
  int row = 0;
  for (const ProfileCase& c : kCases) {
    // Adds the row's name to every failure below, including those raised inside Read and Put.
    SCOPED_TRACE(c.name);
    // A name of its own for every row, so that no cached reading of an
    // earlier row can answer.
    std::string file_name = "TvProfileRow" + std::to_string(row++) + ".ini";
    // Empty content stands for a missing file, so the table cannot describe a file that exists and
    // is empty.
    if (c.content.empty()) {
      Drop(file_name);  // left by an earlier run that crashed
    } else {
      Put(file_name, c.content);
    }
    uint32_t count = 0;
    std::string text = Read(file_name.c_str(), c.section, c.key, c.default_value, c.size, &count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ProfileTest, SizeZeroCopiesNothing) {
  Put("TvProfileSizeZero.ini", "[General]\r\nDOM=value\r\n");
  // Starts at a value other than 0, so the 0 expected below must have been stored by the call.
  uint32_t count = 7;
  EXPECT_EQ(Read("TvProfileSizeZero.ini", "General", "DOM", "def", 0, &count),
            std::string(16, '#'));
  EXPECT_EQ(count, 0u);
}

// The file is written in lower case and asked for in upper case. On a file system that tells case
// apart, opening the name as given would miss it.
TEST_F(ProfileTest, BareFileNameIgnoresCase) {
  Put("tvprofile_lc.ini", "[General]\r\nDOM=lower-case file\r\n");
  uint32_t count = 0;
  EXPECT_EQ(Read("TVPROFILE_LC.INI", "General", "DOM", "def", 260, &count), "lower-case file");
}

TEST_F(ProfileTest, ChangedFileIsReadAfresh) {
  Put("TvProfileChanged.ini", "[General]\r\nDOM=before\r\n");
  uint32_t count = 0;
  EXPECT_EQ(Read("TvProfileChanged.ini", "General", "DOM", "def", 260, &count), "before");
  // Follows the first write at once, so a reader that remembered the file by a time in whole
  // seconds could take it for unchanged. The path is now recorded twice, which the destructor
  // tolerates.
  Put("TvProfileChanged.ini", "[General]\r\nDOM=after, same second\r\n");
  EXPECT_EQ(Read("TvProfileChanged.ini", "General", "DOM", "def", 260, &count),
            "after, same second");
  Drop("TvProfileChanged.ini");
  // Once the file is gone the default must come back, not the last text read.
  EXPECT_EQ(Read("TvProfileChanged.ini", "General", "DOM", "def", 260, &count), "def");
}

TEST_F(ProfileTest, BareFileNameIsNeverLookedUpInTheCurrentFolder) {
  testing::TempDir folder;
  folder.WriteFile("TvProfileHere.ini", "[General]\r\nDOM=current folder\r\n");
  // The current folder belongs to the whole process, so it is saved here and put back after the
  // read; otherwise later tests would run in this one's folder.
  char previous[4096];
#ifdef _WIN32
  ASSERT_NE(_getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(_chdir(folder.host().c_str()), 0);
#else
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.host().c_str()), 0);
#endif
  uint32_t count = 0;
  // The text is only kept here and compared after the folder has been restored. The expectations
  // inside Read are not fatal, so they cannot skip that step either.
  std::string text = Read("TvProfileHere.ini", "General", "DOM", "def", 260, &count);
#ifdef _WIN32
  ASSERT_EQ(_chdir(previous), 0);
#else
  ASSERT_EQ(chdir(previous), 0);
#endif
  // The file does exist in the folder that was current during the read, so the default shows that
  // a bare name was not looked up there.
  EXPECT_EQ(text, "def");
}

TEST_F(ProfileTest, NameWithAFolderIsAPath) {
  testing::TempDir folder;
  folder.WriteFile("sub\\Settings.ini", "[General]\r\nDOM=by path\r\n");
  uint32_t count = 0;
  // The temporary that WinPath answers lives until the end of the full expression, so the pointer
  // from c_str() stays valid for the whole of Read.
  EXPECT_EQ(Read(folder.WinPath("sub\\Settings.ini").c_str(), "General", "DOM", "def", 260, &count),
            "by path");
  EXPECT_EQ(Read(folder.WinPath("sub\\Missing.ini").c_str(), "General", "DOM", "def", 260, &count),
            "def");
}

}  // namespace
}  // namespace torvane::platform
