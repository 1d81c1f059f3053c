// An interval of a recording as one video: a list for the concat demuxer of
// ffmpeg ("ffmpeg -f concat -safe 0 -i list.txt -c copy out.avi"), naming
// the clip files that cover the interval, each trimmed to its span and the
// first and last to the interval.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_FFCONCAT_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_FFCONCAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "time/clip_span.h"

namespace torvane::tool {

// One clip file of the list: play it from `inpoint` to `outpoint`,
// milliseconds from the start of the file.
struct ConcatPiece {
  std::string path;  // a host path the player can open
  int64_t inpoint = 0;
  int64_t outpoint = 0;
};

// The pieces of `spans` (Overlapping of [from, to)) over [from, to), with
// `host_paths` the table's clip files by entry: a clip's file starts at the
// clip's start. Clips that cover no time bring no piece.
std::vector<ConcatPiece> ConcatPieces(const std::vector<ClipSpan>& spans,
                                      const std::vector<std::string>& host_paths, int64_t from,
                                      int64_t to);

// The list text: "ffconcat version 1.0", then per piece its file in single
// quotes (a quote written as '\''), "inpoint" unless it is 0 and
// "outpoint", in seconds with three decimals. A piece whose path ffmpeg
// would not read as the plain file it is (see IsPlainFilePath), or that the
// format cannot carry (a line break in it), is left out, with a message in
// `left_out` that says why.
std::string WriteConcatList(const std::vector<ConcatPiece>& pieces,
                            std::vector<std::string>* left_out);

// True when ffmpeg opens `path` as a plain file: an absolute path ("/...",
// "C:\...", "\\server\...") that does not start as a protocol does
// ("file:", "http:"), which ffmpeg would open instead, and whose meaning
// does not depend on where the list is saved.
bool IsPlainFilePath(const std::string& path);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_FFCONCAT_H_
