/*
 * Builds small media files in memory and returns their bytes, without touching the disk. The AVI
 * and WAVE builders nest chunks in a RiffWriter and pass each handle from BeginChunk back to
 * EndChunk, innermost chunk first. The AVI is written front to back: its texts are made first
 * because the headers need the longest size, and chunk positions are noted while the movi list
 * grows, for the index after it. The MPEG clip is a constant byte sequence.
 */
#include "recorder/clip_files.h"

#include <algorithm>
#include <cassert>

#include "recorder/riff_writer.h"

namespace torvane::tool {

namespace {

constexpr uint32_t kFrameWidth = 8;
constexpr uint32_t kFrameHeight = 8;
// 8 * 8 * 3 = 192. A 24-byte row is already a multiple of 4, as bitmap rows must be; a width of 7
// would need row padding that this product leaves out.
constexpr uint32_t kFrameBytes = kFrameWidth * kFrameHeight * 3;  // 24-bit rows of 24 bytes
constexpr uint32_t kSampleRate = 8000;
constexpr uint32_t kAudioBytes = kSampleRate / 10;  // 8-bit mono
constexpr uint8_t kSilence = 0x80;                  // the 8-bit PCM zero level
constexpr uint32_t kAviHasIndex = 0x10;             // avih dwFlags: idx1 is present
constexpr uint32_t kIndexKeyFrame = 0x10;           // idx1 dwFlags

// The strh fields that differ between streams. As dwScale is 1, rate is samples a second and
// length counts samples: 800 at 8000 is 0.1 s. A sample_size of 0 lets each chunk be one sample of
// its own size; 1 means one-byte samples packed together.
struct StreamHeader {
  const char* type;
  uint32_t rate;
  uint32_t length;
  uint32_t suggested_buffer;
  uint32_t sample_size;
  uint16_t width;
  uint16_t height;
};

// 'strh', 56 bytes.
void PutStreamHeader(const StreamHeader& header, RiffWriter* out) {
  size_t chunk = out->BeginChunk("strh");
  out->PutFourcc(header.type);
  out->Put32(0);  // fccHandler
  out->Put32(0);  // dwFlags
  out->Put16(0);  // wPriority
  out->Put16(0);  // wLanguage
  out->Put32(0);  // dwInitialFrames
  out->Put32(1);  // dwScale
  out->Put32(header.rate);
  out->Put32(0);  // dwStart
  out->Put32(header.length);
  out->Put32(header.suggested_buffer);
  out->Put32(0xFFFFFFFFu);  // dwQuality: the default
  out->Put32(header.sample_size);
  // rcFrame: left, top, right, bottom.
  out->Put16(0);
  out->Put16(0);
  out->Put16(header.width);
  out->Put16(header.height);
  out->EndChunk(chunk);
}

struct IndexEntry {
  const char* id;
  uint32_t offset;  // of the chunk header, counted from the 'movi' fourcc
  uint32_t size;
};

}  // namespace

std::vector<uint8_t> BuildAviClip(int32_t text_samples, const std::string& caption) {
  assert(text_samples >= 0 && text_samples <= kMaxTextSamples);
  std::vector<std::string> texts;
  uint32_t longest_text = 0;
  for (int32_t i = 0; i < text_samples; ++i) {
    // Numbered from 1: caption "Cam" with 12 samples ends in "Cam 12", so longest_text becomes 6.
    texts.push_back(caption + " " + std::to_string(i + 1));
    longest_text = std::max(longest_text, static_cast<uint32_t>(texts.back().size()));
  }

  RiffWriter out;
  size_t riff = out.BeginChunk("RIFF", "AVI ");
  size_t hdrl = out.BeginChunk("LIST", "hdrl");
  size_t avih = out.BeginChunk("avih");
  out.Put32(1000000);  // dwMicroSecPerFrame: one frame a second
  // dwMaxBytesPerSec: a second holds at most the frame, all the audio and one text, 192 + 800 +
  // longest_text.
  out.Put32(kFrameBytes + kAudioBytes + longest_text);
  out.Put32(0);  // dwPaddingGranularity
  out.Put32(kAviHasIndex);
  out.Put32(1);  // dwTotalFrames
  out.Put32(0);  // dwInitialFrames
  out.Put32(3);  // dwStreams
  out.Put32(std::max(kFrameBytes, kAudioBytes));
  out.Put32(kFrameWidth);
  out.Put32(kFrameHeight);
  for (int i = 0; i < 4; ++i) out.Put32(0);
  out.EndChunk(avih);

  size_t video = out.BeginChunk("LIST", "strl");
  PutStreamHeader({"vids", 1, 1, kFrameBytes, 0, kFrameWidth, kFrameHeight}, &out);
  size_t bitmap = out.BeginChunk("strf");
  out.Put32(40);  // biSize
  out.Put32(kFrameWidth);
  out.Put32(kFrameHeight);
  out.Put16(1);   // biPlanes
  out.Put16(24);  // biBitCount
  out.Put32(0);   // biCompression: BI_RGB
  out.Put32(kFrameBytes);
  for (int i = 0; i < 4; ++i) out.Put32(0);
  out.EndChunk(bitmap);
  out.EndChunk(video);

  size_t audio = out.BeginChunk("LIST", "strl");
  PutStreamHeader({"auds", kSampleRate, kAudioBytes, kAudioBytes, 1, 0, 0}, &out);
  size_t wave = out.BeginChunk("strf");
  out.Put16(1);  // WAVE_FORMAT_PCM
  out.Put16(1);  // mono
  out.Put32(kSampleRate);
  out.Put32(kSampleRate);  // bytes a second
  out.Put16(1);            // block align
  out.Put16(8);            // bits a sample
  out.Put16(0);            // cbSize
  out.EndChunk(wave);
  out.EndChunk(audio);

  size_t text = out.BeginChunk("LIST", "strl");
  PutStreamHeader({"txts", 1, static_cast<uint32_t>(text_samples), longest_text, 0, 0, 0}, &out);
  out.EndChunk(text);
  out.EndChunk(hdrl);

  std::vector<IndexEntry> index;
  size_t movi = out.BeginChunk("LIST", "movi");
  // Index offsets count from here, so this depends on the handle lying 4 bytes before the fourcc.
  // The first chunk gets offset 4, the second 4 + 8 + 192 = 204.
  size_t movi_fourcc = movi + 4;
  auto offset_in_movi = [&]() { return static_cast<uint32_t>(out.size() - movi_fourcc); };
  index.push_back({"00dc", offset_in_movi(), kFrameBytes});
  size_t frame = out.BeginChunk("00dc");
  out.PutRepeated(0x80, kFrameBytes);
  out.EndChunk(frame);
  index.push_back({"01wb", offset_in_movi(), kAudioBytes});
  size_t sound = out.BeginChunk("01wb");
  out.PutRepeated(kSilence, kAudioBytes);
  out.EndChunk(sound);
  for (const std::string& sample : texts) {
    // Noted before BeginChunk so that the offset names the chunk header; the size is the text
    // alone, without the header.
    index.push_back({"02tx", offset_in_movi(), static_cast<uint32_t>(sample.size())});
    size_t chunk = out.BeginChunk("02tx");
    out.PutBytes(sample);
    out.EndChunk(chunk);
  }
  out.EndChunk(movi);

  size_t idx1 = out.BeginChunk("idx1");
  for (const IndexEntry& entry : index) {
    out.PutFourcc(entry.id);
    out.Put32(kIndexKeyFrame);
    out.Put32(entry.offset);
    out.Put32(entry.size);
  }
  out.EndChunk(idx1);
  out.EndChunk(riff);
  return out.Take();
}

// The fmt chunk is 16 bytes, without the cbSize of the AVI's audio format; the file comes to 12 +
// 24 + 808 = 844 bytes.
std::vector<uint8_t> BuildWaveClip() {
  RiffWriter out;
  size_t riff = out.BeginChunk("RIFF", "WAVE");
  size_t format = out.BeginChunk("fmt ");
  out.Put16(1);  // WAVE_FORMAT_PCM
  out.Put16(1);  // mono
  out.Put32(kSampleRate);
  out.Put32(kSampleRate);
  out.Put16(1);
  out.Put16(8);
  out.EndChunk(format);
  size_t data = out.BeginChunk("data");
  out.PutRepeated(kSilence, kAudioBytes);
  out.EndChunk(data);
  out.EndChunk(riff);
  return out.Take();
}

std::vector<uint8_t> BuildMpegClip() {
  // Sequence header of a 16 x 16 picture at 25 frames a second, then the
  // sequence end code.
  return {0x00, 0x00, 0x01, 0xB3, 0x01, 0x00, 0x10, 0x13,
          0x00, 0x64, 0x20, 0x80, 0x00, 0x00, 0x01, 0xB7};
}

}  // namespace torvane::tool
