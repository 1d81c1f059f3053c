// Builds AVI files byte by byte for tests: a RIFF 'AVI ' with its header
// list (main header, one stream list per stream), a movi list holding each
// stream's media chunks interleaved, and an optional idx1 index. Damage is
// asked for by name (a main header of another size, no movi list, ...), and
// Build() reports where the parts begin so that a test can cut the file
// inside one of them.
//
//   std::vector<uint8_t> bytes = AviWriter()
//                                    .AddStream("vids", 3, 3)
//                                    .AddStream("txts", 1, 1)
//                                    .Build();
#ifndef TORVANE_TESTS_SUPPORT_AVI_WRITER_H_
#define TORVANE_TESTS_SUPPORT_AVI_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvane::testing {

// Byte offsets of the parts of a built file.
struct AviLayout {
  // A part that is left out begins where it would have been.
  size_t hdrl_begin = 0;   // the 'LIST' of the header list
  size_t first_strl = 0;   // the 'LIST' of the first stream list
  size_t hdrl_end = 0;     // the first byte after the header list
  size_t movi_begin = 0;   // the 'LIST' of the movi list
  size_t first_chunk = 0;  // the first media chunk's header
  size_t movi_end = 0;     // the first byte after the movi list
  size_t idx1_begin = 0;   // the 'idx1' chunk
  size_t size = 0;         // the whole file
};

class AviWriter {
 public:
  AviWriter() = default;

  // A stream of type `type` ("vids", "auds", "txts" or any four characters)
  // whose stream header says `length` samples and which has `chunks` media
  // chunks in movi, each with one index entry.
  AviWriter& AddStream(const std::string& type, uint32_t length, int chunks);
  // The last stream added gets `entries` index entries instead: fewer than
  // its chunks leave chunks out of the index, more repeat its last chunk.
  AviWriter& WithIndexEntries(int entries);

  // Whether the idx1 index is written (default yes) and whether the main
  // header's flags announce it (AVIF_HASINDEX; default yes).
  AviWriter& WithIndex(bool write_index);
  AviWriter& WithIndexFlag(bool has_index_flag);

  // The main header's stream count instead of the number of streams added.
  AviWriter& WithAnnouncedStreams(uint32_t streams);
  // A main header of `size` bytes instead of 56 (zeros past the 56 bytes).
  AviWriter& WithMainHeaderSize(uint32_t size);
  // Stream headers of `size` bytes instead of 56 (cut, or zeros added).
  AviWriter& WithStreamHeaderSize(uint32_t size);
  // Leaves the movi list out.
  AviWriter& WithoutMovi();
  // A JUNK chunk of `size` bytes between the header list and movi / as the
  // first chunk of movi.
  AviWriter& WithJunkAfterHeaders(uint32_t size);
  AviWriter& WithJunkInMovi(uint32_t size);
  // The RIFF form type instead of 'AVI ' ("WAVE").
  AviWriter& WithFormType(const std::string& form_type);

  // The file. `layout`, when given, receives the offsets of its parts.
  std::vector<uint8_t> Build(AviLayout* layout = nullptr) const;

 private:
  struct Stream {
    std::string type;
    uint32_t length = 0;
    int chunks = 0;
    int entries = 0;
  };

  std::vector<Stream> streams_;
  bool write_index_ = true;
  bool has_index_flag_ = true;
  bool announce_streams_ = false;
  uint32_t announced_streams_ = 0;
  uint32_t main_header_size_ = 56;
  uint32_t stream_header_size_ = 56;
  bool write_movi_ = true;
  int junk_after_headers_ = -1;  // size, or -1 for none
  int junk_in_movi_ = -1;
  std::string form_type_ = "AVI ";
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_AVI_WRITER_H_
