#include "output/ffconcat.h"

#include <algorithm>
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

bool WriteConcatList(const std::vector<ConcatPiece>& pieces, std::string* text,
                     std::string* error) {
  std::string out = "ffconcat version 1.0\n";
  for (const ConcatPiece& piece : pieces) {
    if (piece.path.find_first_of("\r\n") != std::string::npos) {
      *error = "a concat list cannot name a file with a line break in its path: " + piece.path;
      return false;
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
  *text = out;
  return true;
}

}  // namespace torvane::tool
