// Private-profile reads with the results of GetPrivateProfileStringA.
#include "platform/posix/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/posix/internal.h"
#include "platform/posix/paths.h"
#include "platform/posix/testing.h"

namespace torvane::platform::posix {

namespace {

// Blanks around names and values; Ctrl-Z is the old end-of-file mark.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Windows-1252 bytes 0x80..0x9f with the characters they stand for; the
// other bytes stand for the character of the same number.
constexpr uint16_t kCp1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

char ToCp1252(uint32_t code) {
  if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) return static_cast<char>(code);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// A file that starts with the UTF-16LE byte-order mark is Unicode text, as
// Windows reads it; it becomes narrow text in code page 1252. Any other file
// is narrow text already and is taken byte for byte (a UTF-8 mark is not
// recognised).
std::string NarrowText(std::string bytes) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xff ||
      static_cast<uint8_t>(bytes[1]) != 0xfe) {
    return bytes;
  }
  std::string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) |
                    static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < bytes.size()) {
      uint32_t next = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2])) |
                      static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 8;
      if (next >= 0xdc00 && next <= 0xdfff) i += 2;  // a pair: one character
      text += '?';
      continue;
    }
    text += ToCp1252(unit);
  }
  return text;
}

// The bytes of a regular file of at most kMaxProfileFileSize bytes.
bool ReadProfileFile(const std::string& host_path, std::string* bytes) {
  // Non-blocking, so that a FIFO of that name cannot stall the open; it is
  // refused below with every other file that is not a regular one.
  ScopedFd fd;
  struct stat info;
  if (OpenRegularFile(host_path, O_RDONLY, 0, &fd, &info) != 0) return false;
  if (static_cast<uint64_t>(info.st_size) > kMaxProfileFileSize) return false;
  bytes->clear();
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd.get(), chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // The file may grow while it is read; the bound holds all the same.
    if (bytes->size() + static_cast<size_t>(got) > kMaxProfileFileSize) return false;
    bytes->append(chunk, static_cast<size_t>(got));
  }
}

uint32_t CopyOut(std::string_view text, char* buffer, uint32_t size) {
  size_t count = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

}  // namespace

bool LocateProfile(const char* file_name, std::string* host_path) {
  std::string name = file_name == nullptr ? "win.ini" : file_name;
  if (name.find_first_of("\\/:") != std::string::npos) return ResolveHostPath(name, host_path);
  const char* windows_directory = std::getenv("TORVANE_WINDIR");
  std::string folder =
      windows_directory != nullptr && windows_directory[0] != '\0' ? windows_directory : "/etc";
  std::string entry;
  const bool found = FindEntryIgnoringCase(folder, name, &entry);
  if (folder.back() != '/') folder += '/';
  *host_path = folder + (found ? entry : name);
  return found;
}

bool FindProfileValue(const std::string& content, const std::string& section,
                      const std::string& key, std::string* value) {
  std::string_view text(content);
  std::string_view wanted_section = Trim(section);
  std::string_view wanted_key = Trim(key);
  bool in_section = false;
  size_t position = 0;
  while (position < text.size()) {
    size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(position, end - position));
    position = end;
    if (position < text.size()) {
      bool crlf =
          text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n';
      position += crlf ? 2 : 1;
    }

    size_t close = line.rfind(']');
    if (!line.empty() && line.front() == '[' && close != std::string_view::npos) {
      // Only the first section of the name counts: its end ends the search.
      if (in_section) return false;
      in_section = EqualsIgnoringCase(Trim(line.substr(1, close - 1)), wanted_section);
      continue;
    }
    if (!in_section) continue;
    size_t equals = line.find('=');
    if (!EqualsIgnoringCase(Trim(line.substr(0, equals)), wanted_key)) continue;
    if (equals == std::string_view::npos) return false;  // a key without a value
    std::string_view found = Trim(line.substr(equals + 1));
    found = found.substr(0, found.find('\0'));  // the value is narrow C text
    if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') &&
        found.back() == found.front()) {
      found = found.substr(1, found.size() - 2);
    }
    *value = std::string(found);
    return true;
  }
  return false;
}

uint32_t ReadProfileString(const char* section, const char* key, const char* default_value,
                           char* buffer, uint32_t size, const char* file_name) {
  if (size == 0 || buffer == nullptr) return 0;
  std::string host_path;
  std::string bytes;
  std::string value;
  if (section != nullptr && key != nullptr && LocateProfile(file_name, &host_path) &&
      ReadProfileFile(host_path, &bytes) &&
      FindProfileValue(NarrowText(std::move(bytes)), section, key, &value)) {
    return CopyOut(value, buffer, size);
  }
  std::string_view fallback = default_value == nullptr ? "" : default_value;
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyOut(fallback, buffer, size);
}

}  // namespace torvane::platform::posix
