#include "support/avi_writer.h"

#include <algorithm>
#include <cassert>

#include "recorder/riff_writer.h"

namespace torvane::testing {

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;

using tool::RiffWriter;

// Stream number `n` as a chunk id prefix: two upper-case hex digits.
std::string StreamPrefix(int n) {
  // The high digit comes first: stream 26 gives "1A". The masks keep the low eight bits, so stream
  // 256 would give "00" again.
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[(n >> 4) & 15], digits[n & 15]};
}

// A media chunk id and a few bytes of data for a stream of `type`. Text
// chunks have an odd size, so the pad byte is always exercised.
std::string ChunkSuffix(const std::string& type) {
  if (type == "vids") return "dc";
  if (type == "auds") return "wb";
  if (type == "txts") return "tx";
  return "xx";
}

std::vector<uint8_t> ChunkData(const std::string& type) {
  if (type == "txts") return {'a', 'b', 'c'};
  // Four samples of silence: 0x80 is the midpoint of unsigned 8-bit PCM.
  if (type == "auds") return {0x80, 0x80, 0x80, 0x80};
  return std::vector<uint8_t>(16, 0x40);
}

// Types other than "vids" and "auds" get an empty result, which makes Build() leave out their strf
// chunk.
std::vector<uint8_t> StreamFormat(const std::string& type) {
  RiffWriter format;
  if (type == "vids") {  // BITMAPINFOHEADER, 16 x 16 at 24 bits
    format.Put32(40);
    format.Put32(16);
    format.Put32(16);
    format.Put16(1);
    format.Put16(24);
    format.Put32(0);
    format.Put32(16 * 16 * 3);
    // The fields above take 24 bytes; these 16 zeros stand for the last four fields and complete
    // the 40 bytes stated first.
    format.PutRepeated(0, 16);
  } else if (type == "auds") {  // WAVEFORMATEX, 8 kHz 8-bit mono PCM
    format.Put16(1);
    format.Put16(1);
    format.Put32(8000);
    // Bytes per second: 8000 samples of one byte each. It has to agree with the rate above and the
    // block size below.
    format.Put32(8000);
    format.Put16(1);
    format.Put16(8);
    format.Put16(0);
  }
  return format.Take();
}

}  // namespace

// A stream's number is its position in streams_, so the order of these calls decides the chunk
// ids. The index entry count starts equal to the chunk count until WithIndexEntries() replaces it.
AviWriter& AviWriter::AddStream(const std::string& type, uint32_t length, int chunks) {
  Stream stream;
  stream.type = type;
  stream.length = length;
  stream.chunks = chunks;
  stream.entries = chunks;
  streams_.push_back(stream);
  return *this;
}

AviWriter& AviWriter::WithIndexEntries(int entries) {
  // Must follow an AddStream() call, because back() of an empty vector is undefined.
  assert(!streams_.empty());
  streams_.back().entries = entries;
  return *this;
}

AviWriter& AviWriter::WithIndex(bool write_index) {
  write_index_ = write_index;
  return *this;
}

AviWriter& AviWriter::WithIndexFlag(bool has_index_flag) {
  has_index_flag_ = has_index_flag;
  return *this;
}

AviWriter& AviWriter::WithAnnouncedStreams(uint32_t streams) {
  // A separate flag marks the override, so that a count of 0 can be announced too.
  announce_streams_ = true;
  announced_streams_ = streams;
  return *this;
}

AviWriter& AviWriter::WithMainHeaderSize(uint32_t size) {
  main_header_size_ = size;
  return *this;
}

AviWriter& AviWriter::WithStreamHeaderSize(uint32_t size) {
  stream_header_size_ = size;
  return *this;
}

AviWriter& AviWriter::WithoutMovi() {
  write_movi_ = false;
  return *this;
}

AviWriter& AviWriter::WithJunkAfterHeaders(uint32_t size) {
  // Kept as an int because -1 means no junk. A size of 0 therefore still writes a JUNK chunk, with
  // an empty body.
  junk_after_headers_ = static_cast<int>(size);
  return *this;
}

AviWriter& AviWriter::WithJunkInMovi(uint32_t size) {
  junk_in_movi_ = static_cast<int>(size);
  return *this;
}

AviWriter& AviWriter::WithFormType(const std::string& form_type) {
  form_type_ = form_type;
  return *this;
}

std::vector<uint8_t> AviWriter::Build(AviLayout* layout) const {
  AviLayout at;
  RiffWriter file;
  size_t riff = file.BeginChunk("RIFF");
  file.PutFourcc(form_type_);

  at.hdrl_begin = file.size();
  size_t hdrl = file.BeginChunk("LIST", "hdrl");
  {
    RiffWriter avih;
    avih.Put32(40000);  // microseconds per frame
    avih.Put32(0);      // maximum bytes per second
    avih.Put32(0);      // padding granularity
    avih.Put32(has_index_flag_ ? kAvifHasIndex : 0);
    // Total frames: the chunk count of the first stream added, whatever its type.
    avih.Put32(streams_.empty() ? 0 : static_cast<uint32_t>(streams_[0].chunks));
    avih.Put32(0);  // initial frames
    avih.Put32(announce_streams_ ? announced_streams_ : static_cast<uint32_t>(streams_.size()));
    avih.Put32(0);  // suggested buffer size
    avih.Put32(16);
    avih.Put32(16);
    avih.PutRepeated(0, 16);  // reserved
    std::vector<uint8_t> data = avih.Take();
    // The fields above add up to 56 bytes: ten of four bytes and 16 reserved. A size of 40 cuts
    // off the reserved bytes, 60 appends four zeros.
    data.resize(main_header_size_, 0);
    file.Chunk("avih", data);
  }
  at.first_strl = file.size();
  for (const Stream& stream : streams_) {
    size_t strl = file.BeginChunk("LIST", "strl");
    RiffWriter strh;
    strh.PutFourcc(stream.type);
    strh.Put32(0);  // handler
    strh.Put32(0);  // flags
    strh.Put16(0);  // priority
    strh.Put16(0);  // language
    strh.Put32(0);  // initial frames
    strh.Put32(1);  // scale
    // Rate divided by scale gives samples per second. 25 / 1 matches the 40000 microseconds per
    // frame in the main header.
    strh.Put32(stream.type == "auds" ? 8000 : 25);
    strh.Put32(0);  // start
    strh.Put32(stream.length);
    strh.Put32(0);           // suggested buffer size
    strh.Put32(0xFFFFFFFF);  // quality: default
    // Sample size: audio has one-byte samples, while 0 means that each chunk holds one sample of
    // its own size.
    strh.Put32(stream.type == "auds" ? 1 : 0);
    strh.Put16(0);  // frame rectangle
    strh.Put16(0);
    strh.Put16(stream.type == "vids" ? 16 : 0);
    strh.Put16(stream.type == "vids" ? 16 : 0);
    std::vector<uint8_t> data = strh.Take();
    data.resize(stream_header_size_, 0);
    file.Chunk("strh", data);
    std::vector<uint8_t> format = StreamFormat(stream.type);
    if (!format.empty()) file.Chunk("strf", format);
    file.EndChunk(strl);
  }
  file.EndChunk(hdrl);
  at.hdrl_end = file.size();

  if (junk_after_headers_ >= 0) {
    file.Chunk("JUNK", std::vector<uint8_t>(static_cast<size_t>(junk_after_headers_), 0));
  }

  // Index entries as the chunks go into movi: id, offset from the 'movi'
  // type, size.
  struct Entry {
    std::string id;
    uint32_t offset;
    uint32_t size;
  };
  std::vector<std::vector<Entry>> entries(streams_.size());
  // Both offsets are set before the choice to write movi, so they hold a usable position when it
  // is left out.
  at.movi_begin = file.size();
  at.first_chunk = file.size();
  if (write_movi_) {
    size_t movi = file.BeginChunk("LIST", "movi");
    // The list type is the last four bytes written so far. Index offsets count from it, so the
    // first chunk in movi has offset 4.
    size_t movi_type = file.size() - 4;
    if (junk_in_movi_ >= 0) {
      file.Chunk("JUNK", std::vector<uint8_t>(static_cast<size_t>(junk_in_movi_), 0));
    }
    at.first_chunk = file.size();
    int rounds = 0;
    // The longest stream sets the number of rounds. Streams with 3 and 1 chunks are written as 00,
    // 01, 00, 00.
    for (const Stream& stream : streams_) rounds = std::max(rounds, stream.chunks);
    for (int round = 0; round < rounds; ++round) {
      for (size_t n = 0; n < streams_.size(); ++n) {
        const Stream& stream = streams_[n];
        if (round >= stream.chunks) continue;
        std::string id = StreamPrefix(static_cast<int>(n)) + ChunkSuffix(stream.type);
        std::vector<uint8_t> data = ChunkData(stream.type);
        // Recorded before the chunk is written, while the file size is still the position of its
        // header. The size leaves out the pad byte: 3 for a text chunk.
        entries[n].push_back(Entry{id, static_cast<uint32_t>(file.size() - movi_type),
                                   static_cast<uint32_t>(data.size())});
        file.Chunk(id, data);
      }
    }
    file.EndChunk(movi);
  }
  at.movi_end = file.size();

  at.idx1_begin = file.size();
  if (write_index_) {
    std::vector<Entry> all;
    for (size_t n = 0; n < streams_.size(); ++n) {
      const Stream& stream = streams_[n];
      for (int i = 0; i < stream.entries; ++i) {
        if (entries[n].empty()) {
          // A stream without chunks has nothing to repeat, so its entries have size 0 and point
          // just past the movi type.
          all.push_back(Entry{StreamPrefix(static_cast<int>(n)) + ChunkSuffix(stream.type), 4, 0});
        } else {
          // The clamp repeats the last chunk: with 3 chunks, 5 entries use chunks 0, 1, 2, 2, 2,
          // and 2 entries use 0, 1.
          all.push_back(
              entries[n][std::min<size_t>(static_cast<size_t>(i), entries[n].size() - 1)]);
        }
      }
    }
    // In file order, as a writer indexes chunks while it writes them.
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    RiffWriter index;
    for (const Entry& entry : all) {
      index.PutFourcc(entry.id);
      index.Put32(kAviifKeyFrame);
      index.Put32(entry.offset);
      index.Put32(entry.size);
    }
    // With no entries at all, the idx1 chunk is still written, with an empty body.
    file.Chunk("idx1", index.bytes());
  }
  file.EndChunk(riff);
  at.size = file.size();
  if (layout != nullptr) *layout = at;
  return file.Take();
}

}  // namespace torvane::testing
