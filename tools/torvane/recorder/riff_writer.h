// Little-endian bytes with RIFF chunks whose sizes are filled in when the
// chunk is closed: what the recorder's clip files and the tests' AVI files
// are written with.
//
//   RiffWriter out;
//   size_t riff = out.BeginChunk("RIFF", "WAVE");
//   out.Chunk("data", samples);
//   out.EndChunk(riff);
//   std::vector<uint8_t> file = out.Take();
#ifndef TORVANE_TOOLS_TORVANE_RECORDER_RIFF_WRITER_H_
#define TORVANE_TOOLS_TORVANE_RECORDER_RIFF_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane::tool {

class RiffWriter {
 public:
  void Put8(uint8_t value) { bytes_.push_back(value); }
  void Put16(uint16_t value);
  void Put32(uint32_t value);
  // Four characters. REQUIRES: code.size() == 4.
  void PutFourcc(std::string_view code);
  void PutBytes(std::string_view text);
  void PutBytes(const std::vector<uint8_t>& data);
  void PutRepeated(uint8_t value, size_t count);

  // Starts a chunk: a "LIST" or "RIFF" with `list_type`, or a plain chunk
  // when `list_type` is empty. Answers the position that EndChunk takes.
  size_t BeginChunk(std::string_view id, std::string_view list_type = {});
  // Writes the size of the chunk begun at `start` (its data, without the
  // pad byte) and pads it to an even length.
  void EndChunk(size_t start);
  // A whole plain chunk holding `data`.
  void Chunk(std::string_view id, const std::vector<uint8_t>& data);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_RECORDER_RIFF_WRITER_H_
