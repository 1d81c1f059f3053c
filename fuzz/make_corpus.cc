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
#include <vector>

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

// The clip files that the database target places on drive R: (see
// fuzz_database.cc) are named by these records.
RecordFields Clip(const std::string& stamp, uint8_t sub_index = 0,
                const std::string& directory = "R:\\Rec") {
  RecordFields record;
  record.stamp = stamp;
  record.directory = directory;
  record.sub_index = sub_index;
  return record;
}

void DatabaseSeeds(const std::string& folder) {
  Write(folder, "empty", std::vector<uint8_t>());
  Write(folder, "fresh-header", DbBuilder::FreshHeader());
  Write(folder, "one-clip", DbBuilder().AppendRecord(Clip("20240102030405123")).Bytes());
  // Repeated stamps, an emptied place, a clip of status 2 and clips of
  // sub-index 1 between them; the last clip has two text samples.
  RecordFields kept = Clip("20240102030405150");
  kept.status = 2;
  Write(folder, "streams",
        DbBuilder()
            .AppendRecord(Clip("20240102030405123"))
            .AppendRecord(Clip("20240102030405123", 1))
            .AppendEmptyRecord(Clip("20240102030409000"))
            .AppendRecord(kept)
            .AppendRecord(Clip("20240102030407000", 1))
            .AppendRecord(Clip("20240102030406100"))
            .Bytes());
  // A header two records behind that counts too many live ones, which
  // attachment repairs; the same with a partial record after them, which
  // it leaves alone.
  Write(folder, "repair",
        DbBuilder()
            .AppendRecord(Clip("20240102030401000"))
            .AppendRecord(Clip("20240102030405123"))
            .WithRecordCount(0)
            .WithLiveCount(9)
            .Bytes());
  Write(folder, "partial",
        DbBuilder()
            .AppendRecord(Clip("20240102030401000"))
            .AppendRecord(Clip("20240102030405123"))
            .WithRecordCount(0)
            .AppendPartial(100, Clip("20240102030406100"))
            .Bytes());
  // Records from offset 64; a folder with trailing backslashes; other
  // containers.
  RecordFields m1v = Clip("20240102030405999", 0, "R:\\Rec\\\\");
  m1v.file_type = 2;
  Write(folder, "offset-64",
        DbBuilder().WithDataOffset(64).AppendRecord(m1v).AppendRecord(
            Clip("20240102030405123", 0, "R:\\Rec\\\\")).Bytes());
  // A clip missing everywhere before one found only beside the program;
  // stamp and folder fields without their zero bytes.
  Write(folder, "beside-program",
        DbBuilder()
            .AppendRecord(Clip("20240102030400000", 0, "D:\\Gone"))
            .AppendRecord(Clip("20240102030408000", 0, "D:\\Rec"))
            .AppendRecord(Clip("20240102030409000", 0, std::string(260, 'x')))
            .SetByte(32 + 2 * 352 + 18, '7')
            .Bytes());
}

void AviSeeds(const std::string& folder) {
  Write(folder, "video-text", AviWriter().AddStream("vids", 3, 3).AddStream("txts", 1, 1).Build());
  Write(folder, "no-index",
        AviWriter().AddStream("vids", 2, 2).AddStream("txts", 1, 3).WithIndex(false).WithIndexFlag(false).Build());
  Write(folder, "announced-index-missing",
        AviWriter().AddStream("txts", 1, 2).WithIndex(false).Build());
  Write(folder, "short-index",
        AviWriter().AddStream("auds", 1, 4).WithIndexEntries(2).WithJunkAfterHeaders(5).WithJunkInMovi(3).Build());
  Write(folder, "three-announced",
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

// Paths for the path conversion: drive D: stands for the tree that
// fuzz_host_path.cc makes, R: for its folder "Rec".
void HostPathSeeds(const std::string& folder) {
  Write(folder, "climb-out", "D:\\..\\outside\\secret");
  Write(folder, "climb-back", "D:\\Rec\\..\\..\\..\\Rec\\cam1\\EVENT01.avi. ");
  Write(folder, "nested-drive", "r:..\\..\\Cam1\\.\\event01.AVI");
  Write(folder, "three-dots", "D:\\Rec\\...\\..\\Cam1\\Sub\\");
  Write(folder, "separators", "D://Rec\\\\CAM1/./event01.avi");
  Write(folder, "wildcard", "D:\\rec\\cam1\\*.AV?");
  Write(folder, "rooted", "\\..\\tmp\\..\\.");
  Write(folder, "relative", "..\\drive\\a.b.\\C");
  Write(folder, "unmapped", "Q:\\Rec");
  Write(folder, "server", "\\\\server\\share\\Rec");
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
                  {"fuzz_clip_name", ClipNameSeeds},
                  {"fuzz_host_path", HostPathSeeds}};
  for (const auto& target : kTargets) {
    const std::string folder = root + "/" + target.target;
    MakeFolder(folder);
    target.seeds(folder);
  }
  return failed ? 1 : 0;
}
