/*
 * Appends little-endian values to one growing byte vector. BeginChunk leaves four zero bytes for
 * the size and answers their position; EndChunk goes back there once the contents are in, so
 * nested chunks are closed innermost first.
 */
#include "recorder/riff_writer.h"

#include <cassert>

namespace torvane::tool {

void RiffWriter::Put16(uint16_t value) {
  Put8(static_cast<uint8_t>(value));
  Put8(static_cast<uint8_t>(value >> 8));
}

void RiffWriter::Put32(uint32_t value) {
  Put16(static_cast<uint16_t>(value));
  Put16(static_cast<uint16_t>(value >> 16));
}

void RiffWriter::PutFourcc(std::string_view code) {
  assert(code.size() == 4);
  PutBytes(code.substr(0, 4));
}

void RiffWriter::PutBytes(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void RiffWriter::PutBytes(const std::vector<uint8_t>& data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void RiffWriter::PutRepeated(uint8_t value, size_t count) {
  bytes_.insert(bytes_.end(), count, value);
}

size_t RiffWriter::BeginChunk(std::string_view id, std::string_view list_type) {
  PutFourcc(id);
  const size_t start = bytes_.size();
  Put32(0);
  if (!list_type.empty()) PutFourcc(list_type);
  return start;
}

void RiffWriter::EndChunk(size_t start) {
  // The 4 is the size field itself. With start 4 and three data bytes the vector holds 11, so the
  // size is 11 - 4 - 4 = 3.
  const uint32_t size = static_cast<uint32_t>(bytes_.size() - start - 4);
  for (int i = 0; i < 4; ++i) bytes_[start + i] = static_cast<uint8_t>(size >> (8 * i));
  // The pad byte comes after the size is taken, so only an enclosing chunk counts it.
  if (size % 2 != 0) Put8(0);
}

void RiffWriter::Chunk(std::string_view id, const std::vector<uint8_t>& data) {
  const size_t start = BeginChunk(id);
  PutBytes(data);
  EndChunk(start);
}

}  // namespace torvane::tool
