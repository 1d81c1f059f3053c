// The clip files that the tool's recorder writes beside its records: small
// but well-formed files of the container each record names.
#ifndef TORVANE_TOOLS_TORVANE_RECORDER_CLIP_FILES_H_
#define TORVANE_TOOLS_TORVANE_RECORDER_CLIP_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::tool {

// The most text samples a clip file may carry.
inline constexpr int32_t kMaxTextSamples = 100000;

// A RIFF AVI file with three streams in this order: video (one 8 x 8 frame),
// audio (0.1 s of 8 kHz silence) and text, whose `text_samples` chunks each
// hold `caption` and the sample's number. The text stream header's length is
// `text_samples`, the index (idx1) lists every chunk and the main header says
// it has one, so every reader counts the same samples.
// REQUIRES: 0 <= text_samples <= kMaxTextSamples.
std::vector<uint8_t> BuildAviClip(int32_t text_samples, const std::string& caption);

// A RIFF WAVE file of 0.1 s of 8 kHz silence: the clip of an audio record.
std::vector<uint8_t> BuildWaveClip();

// An MPEG-1 video sequence header and end code: the clip of a video record
// whose file type is not AVI.
std::vector<uint8_t> BuildMpegClip();

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_RECORDER_CLIP_FILES_H_
