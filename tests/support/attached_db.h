// DBFile fixtures shared by the database and loading tests.
#ifndef TORVANE_TESTS_SUPPORT_ATTACHED_DB_H_
#define TORVANE_TESTS_SUPPORT_ATTACHED_DB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_file.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace torvane::testing {

// The read-only switch, off, for DBFiles that tests make outside a library.
inline const dbfile::ReadOnlySwitch kWritesAllowed{};

// Writes `bytes` as `name` in `dir` and attaches a new DBFile, over
// `platform` and with kWritesAllowed, to it as database 1 of
// `audio_channel` (kVideoChannel for video) with the lock location
// `location`. The DBFile is not opened.
std::unique_ptr<dbfile::DBFile> WriteAndAttach(const TempDir& dir, const std::string& name,
                                               const std::vector<uint8_t>& bytes,
                                               platform::Platform& platform, uint16_t audio_channel,
                                               const std::string& location);

// A file of 4 GiB - 1 bytes held in memory: `header` at its start, `record`
// at kDataOffset and `fill` everywhere else. Every file name opens it. It
// keeps the size of each read asked, and once `max_reads` reads have been
// made (no limit when 0) every later read fails.
class TopOfRangePlatform : public platform::PlatformWrapper {
 public:
  static constexpr uint32_t kLength = 0xFFFFFFFFu;
  static constexpr uint32_t kDataOffset = 0xFFFFFE00u;  // 511 bytes before the end

  TopOfRangePlatform(std::vector<uint8_t> header, std::vector<uint8_t> record, uint8_t fill,
                     int max_reads);

  int reads() const { return reads_; }
  std::vector<uint32_t>& read_sizes() { return read_sizes_; }

  platform::Status FileSize(const std::string& path, uint32_t* size) override;
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>* file) override;

 private:
  class TopFile;

  std::vector<uint8_t> header_;
  std::vector<uint8_t> record_;
  uint8_t fill_;
  int max_reads_;
  int reads_ = 0;
  std::vector<uint32_t> read_sizes_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_ATTACHED_DB_H_
