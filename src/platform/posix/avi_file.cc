// The POSIX AVI file library.
// The RIFF layout read here, all numbers little-endian:
//
//   RIFF <size> 'AVI '
//     LIST <size> 'hdrl'
//       'avih' 56            main header: dwFlags at 12, dwStreams at 24
//       LIST <size> 'strl'   one per stream, in stream order
//         'strh' <size>      fccType at 0, dwLength at 32
//         ...                strf, strn and the like are skipped
//     LIST <size> 'movi'     media chunks '##xx', ## = stream number in hex
//     'idx1' 16 * n          entries: chunk id, flags, offset, size
//
// A chunk is an id, a size and the data; a chunk of odd size is followed by
// one pad byte that the size does not count. Only headers, stream headers
// and the index are read, never media data: the movi list is walked by chunk
// headers alone, and only when the index cannot give the stream lengths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/posix/paths.h"

namespace torvane::platform::posix {

namespace {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kRiff = FourCc('R', 'I', 'F', 'F');
constexpr uint32_t kAvi = FourCc('A', 'V', 'I', ' ');
constexpr uint32_t kList = FourCc('L', 'I', 'S', 'T');
constexpr uint32_t kHdrl = FourCc('h', 'd', 'r', 'l');
constexpr uint32_t kAvih = FourCc('a', 'v', 'i', 'h');
constexpr uint32_t kStrl = FourCc('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCc('s', 't', 'r', 'h');
constexpr uint32_t kMovi = FourCc('m', 'o', 'v', 'i');
constexpr uint32_t kIdx1 = FourCc('i', 'd', 'x', '1');

constexpr uint64_t kChunkHeaderSize = 8;
constexpr uint64_t kListTypeSize = 4;

// The main header has exactly this size; any other is not an AVI header.
constexpr uint32_t kAvihSize = 56;
constexpr size_t kAvihFlagsOffset = 12;
constexpr size_t kAvihStreamsOffset = 24;
constexpr uint32_t kAvifHasIndex = 0x10;

// A stream header may be shorter than its full 56 bytes, but it must reach
// the stream length.
constexpr size_t kStrhTypeOffset = 0;
constexpr size_t kStrhLengthOffset = 32;
constexpr uint32_t kStrhMinSize = kStrhLengthOffset + 4;

constexpr uint64_t kIndexEntrySize = 16;
constexpr uint64_t kIndexEntriesPerRead = 256;

uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The stream number that a media chunk id or index entry names, from its
// first two characters as upper-case hex ("00dc", "0Atx"); -1 for any other id
// ("JUNK", "ix00", "rec ").
int StreamOfChunkId(uint32_t id) {
  auto hex = [](uint32_t c) -> int {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  };
  int high = hex(id & 0xFF);
  int low = hex(id >> 8 & 0xFF);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct StreamInfo {
  uint32_t type;
  int32_t length;
};
using StreamTable = std::vector<StreamInfo>;

// What the headers say of one stream.
struct StreamHeader {
  bool found = false;  // the strl list held a usable strh
  uint32_t type = 0;
  uint32_t length = 0;
};

struct Chunk {
  uint32_t id = 0;
  uint32_t size = 0;
  uint64_t data = 0;  // offset of the data
  uint64_t end = 0;   // end of the data as the size declares it
  uint64_t next = 0;  // offset of the following chunk, past the pad byte
};

// Bounded reads of a RIFF file: nothing is read at or past `size`.
class RiffReader {
 public:
  RiffReader(int fd, uint64_t size) : fd_(fd), size_(size) {}

  uint64_t size() const { return size_; }

  // Reads `length` bytes at `offset`; `*complete` is false when the file
  // ends first.
  Status Read(uint64_t offset, uint8_t* buffer, size_t length, bool* complete) {
    *complete = false;
    if (offset > size_ || length > size_ - offset) return Status::kOk;
    size_t done = 0;
    while (done < length) {
      ssize_t got = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Status::kIoError;
      }
      if (got == 0) return Status::kOk;  // shrank under us
      done += static_cast<size_t>(got);
    }
    *complete = true;
    return Status::kOk;
  }

  // The chunk whose header starts at `offset`, when the header lies wholly
  // before `limit`; `*found` is false otherwise.
  Status ReadChunk(uint64_t offset, uint64_t limit, Chunk* chunk, bool* found) {
    *found = false;
    if (offset > limit || limit - offset < kChunkHeaderSize) return Status::kOk;
    uint8_t header[kChunkHeaderSize];
    bool complete = false;
    Status status = Read(offset, header, sizeof(header), &complete);
    if (status != Status::kOk || !complete) return status;
    chunk->id = DecodeFixed32(header);
    chunk->size = DecodeFixed32(header + 4);
    chunk->data = offset + kChunkHeaderSize;
    chunk->end = chunk->data + chunk->size;
    chunk->next = chunk->end + (chunk->size & 1);
    *found = true;
    return Status::kOk;
  }

  // The list type of a LIST chunk; `*found` is false when it is missing.
  Status ReadListType(const Chunk& list, uint64_t limit, uint32_t* type, bool* found) {
    *found = false;
    if (list.size < kListTypeSize || list.data + kListTypeSize > limit) return Status::kOk;
    uint8_t bytes[kListTypeSize];
    Status status = Read(list.data, bytes, sizeof(bytes), found);
    if (status == Status::kOk && *found) *type = DecodeFixed32(bytes);
    return status;
  }

 private:
  int fd_;
  uint64_t size_;
};

class AviParser {
 public:
  explicit AviParser(RiffReader& reader) : reader_(reader) {}

  Status Parse(StreamTable* streams);

 private:
  Status ParseHeaderList(uint64_t begin, uint64_t end);
  Status ParseStreamList(uint64_t begin, uint64_t end, StreamHeader* header);
  Status CountIndexEntries(std::vector<uint64_t>* counts);
  Status CountMediaChunks(uint64_t begin, uint64_t end, bool nested, std::vector<uint64_t>* counts);

  RiffReader& reader_;
  uint32_t main_flags_ = 0;
  uint32_t stream_count_ = 0;
  std::vector<StreamHeader> headers_;
  uint64_t movi_begin_ = 0;
  uint64_t movi_end_ = 0;
  bool has_idx1_ = false;
  bool idx1_complete_ = false;
  Chunk idx1_;
};

Status AviParser::Parse(StreamTable* streams) {
  uint8_t head[kChunkHeaderSize + kListTypeSize];
  bool complete = false;
  Status status = reader_.Read(0, head, sizeof(head), &complete);
  if (status != Status::kOk) return status;
  if (!complete || DecodeFixed32(head) != kRiff || DecodeFixed32(head + 8) != kAvi) {
    return Status::kInvalid;
  }
  uint32_t riff_size = DecodeFixed32(head + 4);
  if (riff_size < kListTypeSize) return Status::kInvalid;
  // A file cut short is read as far as it goes.
  uint64_t riff_end = std::min<uint64_t>(kChunkHeaderSize + riff_size, reader_.size());

  bool has_hdrl = false;
  bool has_movi = false;
  uint64_t offset = kChunkHeaderSize + kListTypeSize;
  while (!(has_hdrl && has_movi && has_idx1_)) {
    Chunk chunk;
    bool found = false;
    status = reader_.ReadChunk(offset, riff_end, &chunk, &found);
    if (status != Status::kOk) return status;
    if (!found) break;
    if (chunk.id == kList) {
      uint32_t type = 0;
      status = reader_.ReadListType(chunk, riff_end, &type, &found);
      if (status != Status::kOk) return status;
      if (!found) break;
      if (type == kHdrl && !has_hdrl) {
        // The headers must be there in full.
        if (chunk.end > riff_end) return Status::kInvalid;
        status = ParseHeaderList(chunk.data + kListTypeSize, chunk.end);
        if (status != Status::kOk) return status;
        has_hdrl = true;
      } else if (type == kMovi && !has_movi) {
        movi_begin_ = chunk.data + kListTypeSize;
        movi_end_ = std::min(chunk.end, riff_end);
        has_movi = true;
      }
    } else if (chunk.id == kIdx1 && !has_idx1_) {
      has_idx1_ = true;
      idx1_complete_ = chunk.end <= riff_end;
      idx1_ = chunk;
    }
    offset = chunk.next;
  }
  if (!has_hdrl || !has_movi) return Status::kInvalid;

  // Stream lengths: the header's length, raised to the number of index
  // entries when the main header announces an index and it is there in
  // full; otherwise raised to the larger of a complete index's count and the
  // number of media chunks found in movi. An announced index that is missing
  // leaves the header's length.
  std::vector<uint64_t> counts(stream_count_, 0);
  bool announced = (main_flags_ & kAvifHasIndex) != 0;
  if (idx1_complete_) {
    status = CountIndexEntries(&counts);
    if (status != Status::kOk) return status;
  }
  if (!announced || (has_idx1_ && !idx1_complete_)) {
    std::vector<uint64_t> chunks(stream_count_, 0);
    status = CountMediaChunks(movi_begin_, movi_end_, false, &chunks);
    if (status != Status::kOk) return status;
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = std::max(counts[i], chunks[i]);
  }

  streams->clear();
  for (uint32_t i = 0; i < stream_count_; ++i) {
    uint64_t length = std::max<uint64_t>(headers_[i].length, counts[i]);
    // The length is a signed 32-bit count, as the AVI library reports it.
    uint32_t raw = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
    streams->push_back(StreamInfo{headers_[i].type, static_cast<int32_t>(raw)});
  }
  return Status::kOk;
}

Status AviParser::ParseHeaderList(uint64_t begin, uint64_t end) {
  bool has_avih = false;
  uint64_t offset = begin;
  // Stops once the main header and the streams it announces are known:
  // whatever follows them does not matter.
  while (!(has_avih && headers_.size() >= stream_count_)) {
    Chunk chunk;
    bool found = false;
    Status status = reader_.ReadChunk(offset, end, &chunk, &found);
    if (status != Status::kOk) return status;
    if (!found) break;
    if (chunk.end > end) return Status::kInvalid;
    if (chunk.id == kAvih && !has_avih) {
      if (chunk.size != kAvihSize) return Status::kInvalid;
      uint8_t avih[kAvihSize];
      bool complete = false;
      status = reader_.Read(chunk.data, avih, sizeof(avih), &complete);
      if (status != Status::kOk) return status;
      if (!complete) return Status::kInvalid;
      main_flags_ = DecodeFixed32(avih + kAvihFlagsOffset);
      stream_count_ = DecodeFixed32(avih + kAvihStreamsOffset);
      has_avih = true;
    } else if (chunk.id == kList) {
      uint32_t type = 0;
      status = reader_.ReadListType(chunk, end, &type, &found);
      if (status != Status::kOk) return status;
      if (!found) return Status::kInvalid;
      if (type == kStrl) {
        StreamHeader header;
        status = ParseStreamList(chunk.data + kListTypeSize, chunk.end, &header);
        if (status != Status::kOk) return status;
        headers_.push_back(header);
      }
    }
    offset = chunk.next;
  }
  // Every announced stream needs its list and header; lists beyond the
  // announced count are ignored.
  if (!has_avih || headers_.size() < stream_count_) return Status::kInvalid;
  for (uint32_t i = 0; i < stream_count_; ++i) {
    if (!headers_[i].found) return Status::kInvalid;
  }
  headers_.resize(stream_count_);
  return Status::kOk;
}

Status AviParser::ParseStreamList(uint64_t begin, uint64_t end, StreamHeader* header) {
  uint64_t offset = begin;
  for (;;) {
    Chunk chunk;
    bool found = false;
    Status status = reader_.ReadChunk(offset, end, &chunk, &found);
    if (status != Status::kOk) return status;
    if (!found) return Status::kOk;
    if (chunk.end > end) return Status::kInvalid;
    if (chunk.id == kStrh) {
      if (chunk.size < kStrhMinSize) return Status::kOk;
      uint8_t strh[kStrhMinSize];
      bool complete = false;
      status = reader_.Read(chunk.data, strh, sizeof(strh), &complete);
      if (status != Status::kOk || !complete) return status;
      header->found = true;
      header->type = DecodeFixed32(strh + kStrhTypeOffset);
      header->length = DecodeFixed32(strh + kStrhLengthOffset);
      return Status::kOk;
    }
    offset = chunk.next;
  }
}

Status AviParser::CountIndexEntries(std::vector<uint64_t>* counts) {
  uint64_t entries = idx1_.size / kIndexEntrySize;
  std::vector<uint8_t> block(kIndexEntriesPerRead * kIndexEntrySize);
  for (uint64_t first = 0; first < entries; first += kIndexEntriesPerRead) {
    uint64_t n = std::min(kIndexEntriesPerRead, entries - first);
    bool complete = false;
    Status status = reader_.Read(idx1_.data + first * kIndexEntrySize, block.data(),
                                 static_cast<size_t>(n * kIndexEntrySize), &complete);
    if (status != Status::kOk) return status;
    if (!complete) return Status::kIoError;
    for (uint64_t i = 0; i < n; ++i) {
      int stream = StreamOfChunkId(DecodeFixed32(block.data() + i * kIndexEntrySize));
      if (stream >= 0 && static_cast<size_t>(stream) < counts->size()) ++(*counts)[stream];
    }
  }
  return Status::kOk;
}

Status AviParser::CountMediaChunks(uint64_t begin, uint64_t end, bool nested,
                                   std::vector<uint64_t>* counts) {
  uint64_t offset = begin;
  for (;;) {
    Chunk chunk;
    bool found = false;
    Status status = reader_.ReadChunk(offset, end, &chunk, &found);
    if (status != Status::kOk) return status;
    if (!found) return Status::kOk;
    if (chunk.id == kList) {
      // Chunks grouped in a 'rec ' list count as well, one level deep.
      if (!nested && chunk.size >= kListTypeSize) {
        status =
            CountMediaChunks(chunk.data + kListTypeSize, std::min(chunk.end, end), true, counts);
        if (status != Status::kOk) return status;
      }
    } else {
      // A last chunk cut off by the end of the file counts too.
      int stream = StreamOfChunkId(chunk.id);
      if (stream >= 0 && static_cast<size_t>(stream) < counts->size()) ++(*counts)[stream];
    }
    offset = chunk.next;
  }
}

// ".wav" and ".au" files go to the sound-file handler of the AVI library,
// whatever they hold, and that handler does not read AVI files: an AVI file
// under such a name cannot be opened. The handler is chosen by the first
// three characters after the path's last dot, without regard to case; that
// dot may lie in a folder's name when the file's own name has none.
bool HasSoundExtension(const std::string& host_path) {
  size_t dot = host_path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = host_path.substr(dot + 1, 3);
  for (char& c : extension) c = ToLowerAscii(c);
  return extension == "wav" || extension == "au";
}

class PosixAviStream final : public AviStream {
 public:
  PosixAviStream(std::shared_ptr<const StreamTable> streams, size_t index)
      : streams_(std::move(streams)), index_(index) {}

  uint32_t Type() override { return (*streams_)[index_].type; }
  int32_t Length() override { return (*streams_)[index_].length; }

 private:
  std::shared_ptr<const StreamTable> streams_;
  size_t index_;
};

// Everything is read at open and the host file closed again, so the file
// and its streams hold only the answers.
class PosixAviFile final : public AviFile {
 public:
  explicit PosixAviFile(std::shared_ptr<const StreamTable> streams)
      : streams_(std::move(streams)) {}

  Status OpenStream(int index, std::unique_ptr<AviStream>* stream) override {
    stream->reset();
    if (index < 0 || static_cast<size_t>(index) >= streams_->size()) return Status::kNotFound;
    *stream = std::make_unique<PosixAviStream>(streams_, static_cast<size_t>(index));
    return Status::kOk;
  }

 private:
  std::shared_ptr<const StreamTable> streams_;
};

}  // namespace

Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) {
  file->reset();
  std::string host_path;
  if (!ResolveHostPath(path, &host_path) || host_path.empty()) return Status::kNotFound;
  ScopedFd fd;
  struct stat info;
  const int error = OpenRegularFile(host_path, O_RDONLY, 0, &fd, &info);
  if (error == kNotRegularFile) {
    return S_ISDIR(info.st_mode) ? Status::kAccessDenied : Status::kInvalid;
  }
  if (error != 0) return StatusFromError(error);
  if (HasSoundExtension(host_path)) return Status::kInvalid;

  RiffReader reader(fd.get(), static_cast<uint64_t>(info.st_size));
  auto streams = std::make_shared<StreamTable>();
  AviParser parser(reader);
  Status status = parser.Parse(streams.get());
  if (status != Status::kOk) return status;
  *file = std::make_unique<PosixAviFile>(std::move(streams));
  return Status::kOk;
}

}  // namespace torvane::platform::posix
