// Writes the seed corpora of the fuzz targets into FOLDER/<target>/, built
// with the test builders: small inputs that reach each parser's main paths.
// Regression inputs that a fuzzer found are kept beside them by hand
// (named "crash-..."); this program does not touch them.
//
//   torvane_fuzz_make_corpus fuzz/corpus
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dbfile/db_format.h"
#include "fuzz/database_input.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"

namespace {

using torvane::testing::AviWriter;
using torvane::testing::DbBuilder;
using torvane::testing::RecordFields;

bool failed = false;

void MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot make %s\n", folder.c_str());
    failed = true;
  }
}

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    failed = true;
  }
  if (file != nullptr) std::fclose(file);
}

void Write(const std::string& folder, const std::string& name, const std::string& text) {
  Write(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// --- fuzz_database: inputs in the layout of database_input.h.

using torvane::fuzz::FileInput;
using torvane::fuzz::Input;
using torvane::fuzz::RecordRun;

// The records of the raw seeds; the target's platform has clip files for
// records of the described ones only.
RecordFields Clip(const std::string& stamp, uint8_t sub_index = 0,
                  const std::string& directory = "R:\\Rec") {
  RecordFields record;
  record.stamp = stamp;
  record.directory = directory;
  record.sub_index = sub_index;
  return record;
}

FileInput Raw(const std::vector<uint8_t>& bytes) {
  FileInput file;
  file.form = torvane::fuzz::kRaw;
  file.raw = bytes;
  return file;
}

// A described file whose header has `data_offset` and counts its records.
FileInput Described(std::vector<RecordRun> runs, uint32_t data_offset = 32) {
  FileInput file;
  file.form = torvane::fuzz::kDescribed;
  torvane::dbfile::DBHeader header;
  header.written = 1;
  header.data_offset = data_offset;
  torvane::dbfile::EncodeHeader(header, file.header);
  file.header_flags = torvane::fuzz::kCountRecords | torvane::fuzz::kCountLive;
  file.runs = std::move(runs);
  return file;
}

FileInput WithLength(FileInput file, uint8_t form, uint64_t value) {
  file.length_form = form;
  file.length_value = value;
  return file;
}

// `records` clips (1 to 31 or a multiple of 256) a minute apart from 2024-01-02 03:04:05.123, with
// their clip files (but for the first `without_clip`) beside their records.
RecordRun Run(uint32_t records, uint8_t sub = 0, uint8_t without_clip = 0) {
  RecordRun run;
  run.count = torvane::fuzz::RunCount(records);
  run.sub = sub;
  run.first_stamp = 20240102030405123ull;
  run.step = 100000;  // one in the minute digits
  run.clips = without_clip;
  return run;
}

// Every clip file: a video stream and a text stream of `samples` samples.
Input WithClipStreams(Input input, int32_t samples) {
  input.streams = {{0, 3}, {2, samples}};
  return input;
}

void WriteInput(const std::string& folder, const std::string& name, const Input& input) {
  Write(folder, name, torvane::fuzz::EncodeInput(input));
}

// The same bytes as each database file.
Input EveryFile(const std::vector<uint8_t>& bytes) {
  Input input;
  for (FileInput& file : input.files) file = Raw(bytes);
  return WithClipStreams(input, 1);
}

void RawDatabaseSeeds(const std::string& folder) {
  WriteInput(folder, "empty", EveryFile({}));
  WriteInput(folder, "fresh-header", EveryFile(DbBuilder::FreshHeader()));
  WriteInput(folder, "one-clip",
             EveryFile(DbBuilder().AppendRecord(Clip("20240102030405123")).Bytes()));
  // Repeated stamps, an emptied place, a clip of status 2 and clips of
  // sub-index 1 between them.
  RecordFields kept = Clip("20240102030405150");
  kept.status = 2;
  WriteInput(folder, "streams",
             EveryFile(DbBuilder()
                           .AppendRecord(Clip("20240102030405123"))
                           .AppendRecord(Clip("20240102030405123", 1))
                           .AppendEmptyRecord(Clip("20240102030409000"))
                           .AppendRecord(kept)
                           .AppendRecord(Clip("20240102030407000", 1))
                           .AppendRecord(Clip("20240102030406100"))
                           .Bytes()));
  // A header two records behind that counts too many live ones, which
  // attachment repairs; the same with a partial record after them, which
  // it leaves alone.
  WriteInput(folder, "repair",
             EveryFile(DbBuilder()
                           .AppendRecord(Clip("20240102030401000"))
                           .AppendRecord(Clip("20240102030405123"))
                           .WithRecordCount(0)
                           .WithLiveCount(9)
                           .Bytes()));
  WriteInput(folder, "partial",
             EveryFile(DbBuilder()
                           .AppendRecord(Clip("20240102030401000"))
                           .AppendRecord(Clip("20240102030405123"))
                           .WithRecordCount(0)
                           .AppendPartial(100, Clip("20240102030406100"))
                           .Bytes()));
  // Records from offset 64, and from 16 (inside the header); a folder with
  // trailing backslashes; other containers.
  RecordFields m1v = Clip("20240102030405999", 0, "R:\\Rec\\\\");
  m1v.file_type = 2;
  WriteInput(folder, "offset-64",
             EveryFile(DbBuilder()
                           .WithDataOffset(64)
                           .AppendRecord(m1v)
                           .AppendRecord(Clip("20240102030405123", 0, "R:\\Rec\\\\"))
                           .Bytes()));
  WriteInput(folder, "offset-16",
             EveryFile(DbBuilder()
                           .WithDataOffset(16)
                           .AppendRecord(Clip("20240102030405123"))
                           .AppendRecord(Clip("20240102030406000"))
                           .Bytes()));
  // A header cut short whose RecordCount is large.
  WriteInput(folder, "short-header", EveryFile(DbBuilder().WithRecordCount(0x01010101).Bytes()));
  std::vector<uint8_t> cut = DbBuilder().WithRecordCount(0x01010101).Bytes();
  cut.resize(20);
  WriteInput(folder, "cut-header", EveryFile(cut));
  // Stamp and folder fields without their zero bytes.
  WriteInput(folder, "full-fields",
             EveryFile(DbBuilder()
                           .AppendRecord(Clip("20240102030400000", 0, "D:\\Gone"))
                           .AppendRecord(Clip("20240102030409000", 0, std::string(260, 'x')))
                           .SetByte(32 + 352 + 18, '7')
                           .Bytes()));
}

void DescribedDatabaseSeeds(const std::string& folder) {
  // Clips missing before one found only beside the program, in the backup
  // database; one found below the program.
  Input beside;
  RecordRun gone = Run(2, 0, 63);
  gone.directory = 5;  // D:\Gone\Deep
  RecordRun found_beside = Run(1);
  found_beside.first_stamp = 20240102030408000ull;
  found_beside.clips = torvane::fuzz::kBesideProgram << 6;
  RecordRun found_below = Run(1);
  found_below.directory = 5;
  found_below.first_stamp = 20240102030409000ull;
  found_below.clips = torvane::fuzz::kBelowProgram << 6;
  beside.files[3] = Described({gone, found_beside, found_below});
  WriteInput(folder, "beside-program", WithClipStreams(beside, 2));

  // Past the read pass's blocks of 744 records: three sub-indices in turn,
  // the first ten clip files missing, then stamps 1 ms apart that the
  // refresh cuts to tenths; an audio database of exactly one block, and one
  // of one record more and a partial one.
  Input blocks;
  RecordRun close = Run(768);
  close.first_stamp = 20240103000000000ull;
  close.step = 1;
  blocks.files[0] = Described({Run(1536, 0x82, 10), close});
  constexpr uint64_t kRecord = torvane::dbfile::kRecordSize;
  blocks.files[1] = WithLength(Described({Run(768)}), torvane::fuzz::kCut, 24 * kRecord);
  RecordRun dst = Run(768, 1);
  dst.first_stamp = 20240104000000000ull;
  blocks.files[2] = WithLength(Described({dst}), torvane::fuzz::kCut, 23 * kRecord - 200);
  WriteInput(folder, "block-boundary", WithClipStreams(blocks, 1));

  // The same while a second thread takes the locks, and gives one up as a
  // holder that ended.
  Input contended = blocks;
  contended.flags = torvane::fuzz::kContention;
  contended.contention = {{0, 50},  {1, 10},
                          {2, 10},  {0 | torvane::fuzz::kAbandon, 5},
                          {0, 100}, {1 | torvane::fuzz::kAbandon, 1},
                          {0, 200}};
  WriteInput(folder, "contention", contended);

  // Clip files that are no AVI files, and streams of every kind.
  Input not_avi;
  not_avi.flags = torvane::fuzz::kClipsNotAvi;
  not_avi.files[0] = Described({Run(3)});
  WriteInput(folder, "clips-not-avi", not_avi);
  Input kinds;
  kinds.streams = {{1, 5}, {3, -1}, {2, 40}};
  kinds.files[0] = Described({Run(3)});
  kinds.files[1] = Described({Run(2)});
  WriteInput(folder, "stream-kinds", kinds);

  // At the top of the offset range and across 4 GiB: records from a
  // DataOffset just below it, in files of 4 GiB - 1 bytes and longer.
  Input top;
  top.files[0] =
      WithLength(Described({Run(2)}, 0xFFFFFE00u), torvane::fuzz::kAbsolute, 0xFFFFFFFFull);
  top.files[3] = Described({Run(20)}, 0xFFFFF000u);
  WriteInput(folder, "top-of-range", WithClipStreams(top, 1));

  // Files of 4 GiB - 352, 4 GiB, 4 GiB + 416 and 6 GiB with three records
  // from 32: too long to read here, attached only.
  const uint64_t lengths[] = {(1ull << 32) - 352, 1ull << 32, (1ull << 32) + 416, 6ull << 30};
  Input sparse;
  for (int i = 0; i < 4; ++i) {
    sparse.files[i] = WithLength(Described({Run(3)}), torvane::fuzz::kAbsolute, lengths[i]);
  }
  WriteInput(folder, "length-4gib", sparse);
}

void DatabaseSeeds(const std::string& folder) {
  RawDatabaseSeeds(folder);
  DescribedDatabaseSeeds(folder);
}

void AviSeeds(const std::string& folder) {
  Write(folder, "video-text", AviWriter().AddStream("vids", 3, 3).AddStream("txts", 1, 1).Build());
  Write(folder, "no-index",
        AviWriter()
            .AddStream("vids", 2, 2)
            .AddStream("txts", 1, 3)
            .WithIndex(false)
            .WithIndexFlag(false)
            .Build());
  Write(folder, "announced-index-missing",
        AviWriter().AddStream("txts", 1, 2).WithIndex(false).Build());
  Write(folder, "short-index",
        AviWriter()
            .AddStream("auds", 1, 4)
            .WithIndexEntries(2)
            .WithJunkAfterHeaders(5)
            .WithJunkInMovi(3)
            .Build());
  Write(
      folder, "three-announced",
      AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).WithAnnouncedStreams(3).Build());
  Write(folder, "short-stream-header",
        AviWriter().AddStream("txts", 7, 1).WithStreamHeaderSize(36).Build());
  Write(folder, "wave-form", AviWriter().AddStream("auds", 1, 1).WithFormType("WAVE").Build());
  AviWriter cut_writer;
  cut_writer.AddStream("vids", 4, 4).AddStream("txts", 2, 2);
  torvane::testing::AviLayout layout;
  std::vector<uint8_t> cut = cut_writer.Build(&layout);
  cut.resize(layout.first_chunk + 12);
  Write(folder, "cut-in-movi", cut);
}

void ProfileSeeds(const std::string& folder) {
  Write(folder, "plain", "[General]\r\nDOM=D:\\Rec\r\n");
  Write(folder, "spaced-quoted", "; recorder\n[ general ]\nOther=1\n  dom = \"D:\\Rec Files\"  \n");
  Write(folder, "second-section", "[General]\nX=1\n[Other]\nDOM=no\n[General]\nDOM=late\n");
  Write(folder, "no-value", "[General]\nDOM\nDOM=after\n");
  Write(folder, "long-value", "[General]\nDOM=" + std::string(300, 'v') + "\n");
  Write(folder, "section-unclosed", "[General\nDOM=x\n[General]]\nDOM=y");
  // UTF-16LE with its byte-order mark, one character above the code page.
  std::string wide = "\xff\xfe";
  for (char c : std::string("[General]\r\nDOM=C:\\")) {
    wide += c;
    wide += '\0';
  }
  wide.append("\xac\x20\x3d\xd8\x00\xde", 6);  // the euro sign, then a surrogate pair
  Write(folder, "utf16", wide);
}

void ClipNameSeeds(const std::string& folder) {
  Write(folder, "event-path", "D:\\Rec\\Cam01\\Event20240302143005250.avi");
  Write(folder, "qzdst-upper", "D:\\REC\\QZDST20240302143005250.AVI");
  Write(folder, "short", "Event2024.avi");
  Write(folder, "signed-fields", "event-123+5 7-1+2+3 4 567.avi");
  Write(folder, "year-end", "20241231235959500");
  Write(folder, "leap-day", "20240228235959000");
  Write(folder, "common-year", "20230228235959000");
  Write(folder, "last-second", "99991231235959999");
  Write(folder, "bad-month", "20241331120000000");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  MakeFolder(root);
  const struct {
    const char* target;
    void (*seeds)(const std::string&);
  } kTargets[] = {{"fuzz_database", DatabaseSeeds},
                  {"fuzz_avi_headers", AviSeeds},
                  {"fuzz_profile", ProfileSeeds},
                  {"fuzz_clip_name", ClipNameSeeds}};
  for (const auto& target : kTargets) {
    const std::string folder = root + "/" + target.target;
    MakeFolder(folder);
    target.seeds(folder);
  }
  return failed ? 1 : 0;
}
