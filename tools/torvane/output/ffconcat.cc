#include "output/ffconcat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace torvane::tool {

namespace {

// Seconds with three decimals, from milliseconds >= 0.
std::string Seconds(int64_t milliseconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%lld.%03d", static_cast<long long>(milliseconds / 1000),
                static_cast<int>(milliseconds % 1000));
  return buffer;
}

}  // namespace

std::vector<ConcatPiece> ConcatPieces(const std::vector<ClipSpan>& spans,
                                      const std::vector<std::string>& host_paths, int64_t from,
                                      int64_t to) {
  std::vector<ConcatPiece> pieces;
  for (const ClipSpan& span : spans) {
    if (span.entry < 0 || static_cast<size_t>(span.entry) >= host_paths.size()) continue;
    int64_t begin = std::max(from, span.start);
    int64_t end = std::min(to, span.end);
    if (end <= begin) continue;
    ConcatPiece piece;
    piece.path = host_paths[static_cast<size_t>(span.entry)];
    piece.inpoint = begin - span.start;
    piece.outpoint = end - span.start;
    pieces.push_back(piece);
  }
  return pieces;
}

bool IsPlainFilePath(const std::string& path) {
  const bool drive_rooted = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                            path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (drive_rooted) return true;  // ffmpeg takes one letter and a colon for a drive
  if (path.empty() || (path[0] != '/' && path.rfind("\\\\", 0) != 0)) return false;
  // ffmpeg reads "name:" as a protocol where the name is letters, digits,
  // '+', '-' and '.'; an absolute path starts with a separator, which is
  // none of them.
  return true;
}

std::string WriteConcatList(const std::vector<ConcatPiece>& pieces,
                            std::vector<std::string>* left_out) {
  std::string out = "ffconcat version 1.0\n";
  for (const ConcatPiece& piece : pieces) {
    if (piece.path.find_first_of("\r\n") != std::string::npos) {
      left_out->push_back("a concat list cannot name a file with a line break in its path: " +
                          piece.path);
      continue;
    }
    if (!IsPlainFilePath(piece.path)) {
      left_out->push_back("a concat list cannot name " + piece.path +
                          " as a file: ffmpeg would not read it as one");
      continue;
    }
    // Inside single quotes every character stands for itself; a quote ends
    // the quoted part, is written escaped, and a new quoted part begins.
    out += "file '";
    for (char c : piece.path) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += "'\n";
    if (piece.inpoint != 0) out += "inpoint " + Seconds(piece.inpoint) + "\n";
    out += "outpoint " + Seconds(piece.outpoint) + "\n";
  }
  return out;
}

}  // namespace torvane::tool
