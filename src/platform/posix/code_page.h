// The recorder's ANSI code page on a POSIX host. On Windows every narrow
// text of the system, the paths of the records included, is in the
// system's ANSI code page; a Linux host names its files in UTF-8. The
// POSIX backend converts a Windows-form path from that code page to UTF-8
// before it turns it into a host path, and the host paths it hands out in
// Windows form back into it, so that a recording made on either system
// names the same files on both.
//
// The code page is the Windows code page that the environment variable
// TORVANE_CODE_PAGE names by its number (1252, 1250, 932, ...), 1252
// (Western European) when it is unset or empty. ASCII text is the same in
// every one of them and is never converted.
#ifndef TORVANE_PLATFORM_POSIX_CODE_PAGE_H_
#define TORVANE_PLATFORM_POSIX_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace torvane::platform::posix {

inline constexpr char kCodePageVariable[] = "TORVANE_CODE_PAGE";
inline constexpr char kDefaultCodePage[] = "1252";

// True when every byte of `text` is ASCII.
bool IsAscii(std::string_view text);

// The code page's number as TORVANE_CODE_PAGE gives it, or the default.
std::string CurrentCodePage();

// True when the host can convert between `code_page` (a number) and UTF-8.
bool IsKnownCodePage(const std::string& code_page);

// `ansi`, text in the current code page, as UTF-8. False when a byte (or
// byte sequence) has no character in that code page, or the host cannot
// convert the code page; `*utf8` is then empty.
bool AnsiToUtf8(std::string_view ansi, std::string* utf8);

// `utf8` in the current code page. False when it is not UTF-8, holds a
// character the code page cannot write, or the host cannot convert the code
// page; `*ansi` is then empty.
bool Utf8ToAnsi(std::string_view utf8, std::string* ansi);

}  // namespace torvane::platform::posix

#endif  // TORVANE_PLATFORM_POSIX_CODE_PAGE_H_
