/*
 * Turns a flat byte string into a structured Input and back, and builds from an Input the database
 * files, clip files and stream answers of an in-memory platform. Parsing and encoding run the same
 * Transfer templates with a Reader or a Writer, so one field order serves both. ExpandInput fills
 * each file from raw bytes or from a header, record runs, patches and a length rule, then reports
 * how many records a scan of it covers.
 */
#include "fuzz/database_input.h"

#include <algorithm>
#include <cstring>

#include "dbfile/db_format.h"
#include "dbfile/db_names.h"

namespace torvane::fuzz {

const std::string kLockNames[kLocks] = {dbfile::VideoLockName(1, dbfile::kLocalLocation),
                                        dbfile::AudioLockName(1, dbfile::kLocalLocation),
                                        dbfile::VideoLockName(2, dbfile::kLocalLocation)};

// The number indexes kLockNames. Both Aud1 files share lock 1, which ExpandInput also takes as the
// sign of an audio database when clips are named.
const DatabaseFile kDatabaseFiles[kFiles] = {
    {"R:\\db\\Cam1.db", 0},
    {"R:\\db\\Aud1.db", 1},
    {"R:\\db\\Aud1.dst01", 1},
    {"R:\\prog\\Backup2.db", 2},
};

const std::vector<std::string> kDirectories = {
    "R:\\Rec",
    "R:\\Rec\\",
    "R:\\Rec\\\\\\",
    "R:\\prog",
    "",
    "D:\\Gone\\Deep",
    std::string(dbfile::kRecordDirectoryWidth, 'x'),  // fills its field: no zero byte
    "R:\\Rec\\caf\xe9\x01\"q",
};

const uint32_t kStreamTypes[4] = {0x73646976 /* vids */, 0x73647561 /* auds */,
                                  0x73747874 /* txts */, 0x4B4E554A /* JUNK */};

namespace {

constexpr uint64_t kFormatLimit = uint64_t{1} << 32;
constexpr uint64_t kStampModulus = 100000000000000000ull;  // 10^17
constexpr size_t kMaxRawSize = 8191;
// Records of a run with a clip file after its first one that has, and at
// its end.
constexpr uint32_t kClipsAtEachEnd = 16;

// Reads the layout, or writes it: one definition of the field order for
// both. A reader gives zeros past the end of its input.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  static constexpr bool kReading = true;
  template <typename T>
  void Field(T* value) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      // Fields are little-endian: 0x34, 0x12 fill a 16-bit field with 0x1234. Past the end nothing
      // is added, so a short input still parses.
      if (at_ < size_) bits |= uint64_t{data_[at_]} << (8 * i);
      ++at_;
    }
    *value = static_cast<T>(bits);
  }
  void Bytes(uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) Field(&bytes[i]);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Writer {
 public:
  static constexpr bool kReading = false;
  template <typename T>
  void Field(T* value) {
    const uint64_t bits = static_cast<uint64_t>(*value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void Bytes(uint8_t* bytes, size_t size) { bytes_.insert(bytes_.end(), bytes, bytes + size); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A count field: its low `bits` bits give the number of elements.
template <typename Io, typename T>
void Sequence(Io& io, int bits, std::vector<T>* elements) {
  // A reader overwrites this value, while a writer stores the size unmasked. A vector to be
  // written must hold fewer than 2^bits elements, or the reader would take the surplus for the
  // fields that follow. With 3 bits, a byte of 0x0A gives 2 elements.
  uint8_t count = static_cast<uint8_t>(elements->size());
  io.Field(&count);
  if (Io::kReading) elements->resize(count & ((1u << bits) - 1));
}

template <typename Io>
void TransferRun(Io& io, RecordRun* run) {
  io.Field(&run->count);
  io.Field(&run->gap);
  io.Field(&run->status);
  io.Field(&run->sub);
  io.Field(&run->stamp_length);
  io.Field(&run->first_stamp);
  io.Field(&run->step);
  io.Field(&run->directory);
  io.Field(&run->file_type);
  io.Field(&run->clips);
}

template <typename Io>
void TransferFile(Io& io, FileInput* file) {
  io.Field(&file->form);
  // Only reading folds the byte into the three forms, so an Input to be encoded needs a form
  // already in range.
  if (Io::kReading) file->form %= 3;
  if (file->form == kAbsent) return;
  if (file->form == kRaw) {
    uint16_t size = static_cast<uint16_t>(file->raw.size());
    io.Field(&size);
    if (Io::kReading) file->raw.resize(std::min<size_t>(size, kMaxRawSize));
    io.Bytes(file->raw.data(), file->raw.size());
    return;
  }
  io.Bytes(file->header, sizeof(file->header));
  io.Field(&file->header_flags);
  Sequence(io, 3, &file->runs);
  for (RecordRun& run : file->runs) TransferRun(io, &run);
  io.Field(&file->length_form);
  if (Io::kReading) file->length_form %= 4;
  io.Field(&file->length_value);
  Sequence(io, 4, &file->patches);
  for (FileInput::Patch& patch : file->patches) {
    io.Field(&patch.offset);
    io.Field(&patch.value);
  }
}

template <typename Io>
void Transfer(Io& io, Input* input) {
  io.Field(&input->flags);
  Sequence(io, 4, &input->contention);
  for (ContentionStep& step : input->contention) {
    io.Field(&step.lock);
    io.Field(&step.yields);
  }
  Sequence(io, 2, &input->streams);
  for (StreamInput& stream : input->streams) {
    io.Field(&stream.type);
    io.Field(&stream.length);
  }
  for (FileInput& file : input->files) TransferFile(io, &file);
}

// Writes `number` as 17 digits at `out`.
void WriteStampDigits(uint64_t number, char* out) {
  // Fills from the last digit backwards, so 42 gets fifteen leading zeros. Higher digits would be
  // dropped, which is why PlaceRuns reduces the stamp modulo 10^17 first.
  for (int i = static_cast<int>(dbfile::kRecordStampWidth) - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
}

// The clip file name the library builds from a record.
std::string ClipFileName(const std::string& stamp, int sub, bool audio, uint8_t file_type) {
  return (sub == 0 ? "Event" : "QzDST") + stamp +
         (audio            ? ".wav"
          : file_type == 0 ? ".avi"
                           : ".m1v");
}

// Where a clip file of a run lies, "" for a place that the folder has none of.
std::string ClipPath(const std::string& directory, const std::string& name, uint8_t place) {
  // The record's field holds no more of the directory than this, so the path is built from the
  // same cut. Without its trailing backslashes, a directory names the same folder however many it
  // had.
  std::string folder = directory.substr(0, dbfile::kRecordDirectoryWidth);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (place == kAtRecordPath) return folder + "\\" + name;
  if (place == kBesideProgram) return kProgramFolder + name;
  const size_t parent = folder.rfind('\\');
  // A folder without a parent has no such place; the test for 0 also keeps parent - 1 below from
  // wrapping.
  if (parent == std::string::npos || parent == 0) return "";
  // The last two components go below the program folder: D:\Gone\Deep gives Gone\Deep, and R:\Rec,
  // with no earlier backslash, gives R:\Rec.
  const size_t grandparent = folder.rfind('\\', parent - 1);
  const size_t from = grandparent == std::string::npos ? 0 : grandparent + 1;
  return kProgramFolder + folder.substr(from, parent - from) + "\\" + folder.substr(parent + 1) +
         "\\" + name;
}

struct Placed {
  uint64_t places = 0;  // record places, empty ones included
  int32_t live = 0;
};

// Writes the records of `runs` from `base` on, and their clip files.
Placed PlaceRuns(const std::vector<RecordRun>& runs, uint64_t base, bool audio, MemoryFile* file,
                 MemoryPlatform* platform) {
  Placed placed;
  uint32_t made = 0;
  for (const RecordRun& run : runs) {
    placed.places += run.gap;
    // All runs together stay within kMaxRecords. Later runs are cut to what is left, down to none,
    // while their gaps still count as places.
    const uint32_t count = std::min<uint32_t>(RunRecords(run.count), kMaxRecords - made);
    made += count;
    std::vector<uint8_t> bytes(size_t{count} * dbfile::kRecordSize, 0);
    const std::string& directory = kDirectories[run.directory % kDirectories.size()];
    const uint32_t first_clip = run.clips & 63;
    // A short stamp keeps its leading digits and leaves zero bytes after them. The clip name uses
    // the same digits, so record and file agree.
    const size_t stamp_length = std::min<size_t>(run.stamp_length, dbfile::kRecordStampWidth);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* record = bytes.data() + size_t{i} * dbfile::kRecordSize;
      // With the top bit set the sub-index cycles from 0 up to the low seven bits: 0x82 gives 0,
      // 1, 2, 0 and so on.
      const int sub =
          (run.sub & 0x80) != 0 ? static_cast<int>(i % ((run.sub & 0x7f) + 1u)) : run.sub & 0x7f;
      char digits[dbfile::kRecordStampWidth];
      WriteStampDigits((run.first_stamp + uint64_t{i} * run.step) % kStampModulus, digits);
      record[dbfile::kRecordStatusOffset] = run.status;
      std::memcpy(record + dbfile::kRecordStampOffset, digits, stamp_length);
      std::memcpy(record + dbfile::kRecordDirectoryOffset, directory.data(),
                  std::min<size_t>(directory.size(), dbfile::kRecordDirectoryWidth));
      record[dbfile::kRecordFileTypeOffset] = run.file_type;
      record[dbfile::kRecordSubIndexOffset] = static_cast<uint8_t>(sub);
      if (run.status != 0) ++placed.live;
      // The low six bits of clips give the first record with a file, 63 meaning none; the top two
      // choose the place. Files are made only near both ends of that range: with 100 records and a
      // first clip of 3, records 3 to 18 and 84 to 99 get one.
      const bool has_clip = first_clip != 63 && i >= first_clip &&
                            (i < first_clip + kClipsAtEachEnd || i + kClipsAtEachEnd >= count);
      if (!has_clip) continue;
      const std::string name =
          ClipFileName(std::string(digits, stamp_length), sub, audio, run.file_type);
      const std::string path = ClipPath(directory, name, run.clips >> 6);
      if (!path.empty()) platform->AddClip(path);
    }
    file->Write(base + placed.places * dbfile::kRecordSize, std::move(bytes));
    placed.places += count;
  }
  return placed;
}

// Derives the final length from the end of the records: less than one record more, a cut that
// stops at zero, or a value below 2^33 that ignores the records and so can exceed what 32 bits
// hold.
uint64_t FileLength(const FileInput& input, uint64_t records_end) {
  switch (input.length_form) {
    case kPartialRecord:
      return records_end + input.length_value % dbfile::kRecordSize;
    case kCut:
      return records_end - std::min(records_end, input.length_value);
    case kAbsolute:
      return input.length_value & ((uint64_t{1} << 33) - 1);
    default:
      return records_end;
  }
}

void ExpandDescribed(const FileInput& input, bool audio, MemoryFile* file,
                     MemoryPlatform* platform) {
  uint8_t header[dbfile::kHeaderSize];
  std::memcpy(header, input.header, sizeof(header));
  const dbfile::DBHeader fields = dbfile::DecodeHeader(header);
  const uint64_t base =
      (input.header_flags & kRecordsAfterHeader) != 0 ? dbfile::kHeaderSize : fields.data_offset;
  const Placed placed = PlaceRuns(input.runs, base, audio, file, platform);
  dbfile::DBHeader counted = fields;
  if ((input.header_flags & kCountRecords) != 0) {
    counted.record_count = static_cast<int32_t>(placed.places);
  }
  if ((input.header_flags & kCountLive) != 0) counted.live_count = placed.live;
  dbfile::EncodeHeader(counted, header);
  // The header goes in after the records, because a small data_offset can place records over its
  // bytes and the header has to win there. Patches follow and may change either. SetLength comes
  // last, so it decides the end whatever was written.
  file->Write(0, header, sizeof(header));
  const uint64_t records_end =
      std::max<uint64_t>(base + placed.places * dbfile::kRecordSize, dbfile::kHeaderSize);
  const uint64_t length = FileLength(input, records_end);
  for (const FileInput::Patch& patch : input.patches) {
    // An empty file has no byte to patch, and the modulo would divide by zero.
    if (length > 0) file->Write(patch.offset % length, &patch.value, 1);
  }
  file->SetLength(length);
}

}  // namespace

Input ParseInput(const uint8_t* data, size_t size) {
  Input input;
  Reader reader(data, size);
  Transfer(reader, &input);
  return input;
}

std::vector<uint8_t> EncodeInput(const Input& input) {
  Input copy = input;
  Writer writer;
  Transfer(writer, &copy);
  return writer.Take();
}

// Exact for 0 to 31 and for multiples of 256 up to 4096: 512 becomes 0xF1, which RunRecords turns
// back into 256 * 2.
uint8_t RunCount(uint32_t records) {
  return records < 32 ? static_cast<uint8_t>(records)
                      : static_cast<uint8_t>(0xF0 | (records / 256 - 1));
}

// Below 0xF0 the bits above the low five are ignored, so 0x25 means 5 records. Most byte values
// thus give short runs.
uint32_t RunRecords(uint8_t count) {
  return count < 0xF0 ? count & 31u : 256u * ((count & 15u) + 1);
}

// An offset that points inside the header moves up by one record size, not to the header's end.
uint32_t FirstRecordOffset(uint32_t data_offset) {
  return data_offset >= dbfile::kHeaderSize ? data_offset : data_offset + dbfile::kRecordSize;
}

// From 2^32 bytes on, the length is capped at the last whole record, counted from first, that ends
// no later than offset 2^32 - 1. Shorter files keep their length, a partial last record included.
uint64_t ReadableLength(uint64_t length, uint32_t first) {
  if (length < kFormatLimit) return length;
  const uint64_t room = kFormatLimit - 1 - first;
  return first + room / dbfile::kRecordSize * dbfile::kRecordSize;
}

void ExpandInput(const Input& input, MemoryPlatform* platform, ExpandedFile files[kFiles]) {
  std::vector<StreamAnswer> streams;
  for (const StreamInput& stream : input.streams) {
    streams.push_back(StreamAnswer{kStreamTypes[stream.type % 4], stream.length});
  }
  platform->SetClipStreams(streams, (input.flags & kClipsNotAvi) == 0);
  for (int i = 0; i < kFiles; ++i) {
    const FileInput& file_input = input.files[i];
    ExpandedFile& expanded = files[i];
    expanded = ExpandedFile();
    if (file_input.form == kAbsent) continue;
    MemoryFile& file =
        platform->AddDatabase(kDatabaseFiles[i].path, kLockNames[kDatabaseFiles[i].lock]);
    if (file_input.form == kRaw) {
      file.Write(0, file_input.raw.data(), file_input.raw.size());
    } else {
      ExpandDescribed(file_input, kDatabaseFiles[i].lock == 1, &file, platform);
    }
    expanded.present = true;
    expanded.length = file.length();
    // Read back from the file, since raw contents, counted fields and patches can all make the
    // header differ from the input's.
    file.Read(0, expanded.header, sizeof(expanded.header));
    const uint32_t first = FirstRecordOffset(dbfile::DecodeHeader(expanded.header).data_offset);
    const uint64_t readable = ReadableLength(expanded.length, first);
    // Rounds up, so a partial last record counts: 2 * kRecordSize + 1 bytes after first give 3.
    // The comparison keeps the unsigned difference from wrapping when the file ends before first.
    expanded.scanned =
        readable > first ? (readable - first + dbfile::kRecordSize - 1) / dbfile::kRecordSize : 0;
  }
}

}  // namespace torvane::fuzz
