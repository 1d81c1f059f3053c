// Conversions between the recorder's ANSI code page and UTF-8, through the
// C library's iconv, which knows the Windows code pages as "CP<number>".
#include "platform/posix/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace torvane::platform::posix {

namespace {

constexpr char kUtf8[] = "UTF-8";

bool IsDecimalNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// iconv's name of a Windows code page; empty for a text that is not one.
std::string ConverterName(const std::string& code_page) {
  return IsDecimalNumber(code_page) ? "CP" + code_page : std::string();
}

// One conversion with its own descriptor, closed when it goes. A byte or
// character that the other side cannot hold fails the whole conversion:
// nothing is replaced or dropped.
bool Convert(const char* to, const char* from, std::string_view text, std::string* converted) {
  converted->clear();
  iconv_t descriptor = ::iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  // A character takes at most four bytes in UTF-8 and in any Windows code
  // page, so this room is never short, but a short one is grown all the same.
  std::string output(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  size_t used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out = output.data() + used;
    size_t out_left = output.size() - used;
    const size_t result = ::iconv(descriptor, &in, &in_left, &out, &out_left);
    used = output.size() - out_left;
    if (result != static_cast<size_t>(-1)) continue;
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    output.resize(output.size() * 2);
  }
  ::iconv_close(descriptor);
  if (!ok) return false;
  output.resize(used);
  *converted = std::move(output);
  return true;
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string CurrentCodePage() {
  const char* value = std::getenv(kCodePageVariable);
  return value == nullptr || value[0] == '\0' ? kDefaultCodePage : value;
}

bool IsKnownCodePage(const std::string& code_page) {
  const std::string name = ConverterName(code_page);
  if (name.empty()) return false;
  iconv_t descriptor = ::iconv_open(kUtf8, name.c_str());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(descriptor);
  return true;
}

bool AnsiToUtf8(std::string_view ansi, std::string* utf8) {
  utf8->clear();
  if (IsAscii(ansi)) {
    utf8->assign(ansi);
    return true;
  }
  const std::string name = ConverterName(CurrentCodePage());
  return !name.empty() && Convert(kUtf8, name.c_str(), ansi, utf8);
}

bool Utf8ToAnsi(std::string_view utf8, std::string* ansi) {
  ansi->clear();
  if (IsAscii(utf8)) {
    ansi->assign(utf8);
    return true;
  }
  const std::string name = ConverterName(CurrentCodePage());
  return !name.empty() && Convert(name.c_str(), kUtf8, utf8, ansi);
}

}  // namespace torvane::platform::posix
