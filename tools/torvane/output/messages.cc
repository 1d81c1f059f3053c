#include "output/messages.h"

#include <cstdio>

namespace torvane::tool {

namespace {

bool IsControl(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(PrintableLength(text));
  static const char kHex[] = "0123456789abcdef";
  for (char c : text) {
    if (!IsControl(c)) {
      shown.push_back(c);
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown.push_back(kHex[byte >> 4]);
    shown.push_back(kHex[byte & 0xF]);
  }
  return shown;
}

size_t PrintableLength(std::string_view text) {
  size_t length = text.size();
  for (char c : text) {
    if (IsControl(c)) length += 3;
  }
  return length;
}

void ReportError(const std::string& command, const std::string& message) {
  std::string line = "torvane";
  if (!command.empty()) line += " " + command;
  line += ": " + Printable(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace torvane::tool
