/*
 * Puts database bytes into a test folder and attaches a DBFile to them, and stands in for a file
 * of kLength bytes that is never stored: each read works out its bytes from a header at the start,
 * a record at kDataOffset and a fill byte elsewhere. Files opened from one TopOfRangePlatform
 * share its contents, read count and log of sizes through a plain pointer, so the platform must
 * outlive them.
 */
#include "support/attached_db.h"

#include <algorithm>
#include <utility>

namespace torvane::testing {

using platform::Status;

std::unique_ptr<dbfile::DBFile> WriteAndAttach(const TempDir& dir, const std::string& name,
                                               const std::vector<uint8_t>& bytes,
                                               platform::Platform& platform, uint16_t audio_channel,
                                               const std::string& location) {
  dir.WriteFile(name, bytes);
  auto db = std::make_unique<dbfile::DBFile>(platform, kWritesAllowed);
  db->AttachDB(dir.WinPath(name), 1, audio_channel, location);
  return db;
}

class TopOfRangePlatform::TopFile : public platform::File {
 public:
  explicit TopFile(TopOfRangePlatform* owner) : owner_(owner) {}

  Status Length(uint64_t* length) override {
    *length = kLength;
    return Status::kOk;
  }
  Status Seek(uint32_t offset) override {
    position_ = offset;
    return Status::kOk;
  }
  Status Read(void* buffer, uint32_t size, uint32_t* got) override {
    const Status status = ReadAt(position_, buffer, size, got);
    // ReadAt zeroes *got before it can fail, so a refused read leaves the position alone.
    position_ += *got;
    return status;
  }
  Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    owner_->read_sizes_.push_back(size);
    ++owner_->reads_;
    // The refused read is already logged and counted. With max_reads_ 2 the third read fails,
    // whichever file makes it; 0 or less sets no limit.
    if (owner_->max_reads_ > 0 && owner_->reads_ > owner_->max_reads_) return Status::kIoError;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Summed in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32.
    const uint64_t end = std::min<uint64_t>(uint64_t{offset} + size, kLength);
    for (uint64_t at = offset; at < end; ++at) {
      uint8_t byte = owner_->fill_;
      // The header wins where the two overlap.
      if (at < owner_->header_.size()) {
        byte = owner_->header_[at];
      } else if (at >= kDataOffset && at - kDataOffset < owner_->record_.size()) {
        byte = owner_->record_[at - kDataOffset];
      }
      out[at - offset] = byte;
    }
    *got = end > offset ? static_cast<uint32_t>(end - offset) : 0;
    // A read cut short by the end, or starting beyond it with *got 0, still succeeds.
    return Status::kOk;
  }
  // Written bytes are dropped, so later reads are unchanged.
  Status Write(const void*, uint32_t) override { return Status::kOk; }
  Status Close() override { return Status::kOk; }

 private:
  TopOfRangePlatform* owner_;
  uint32_t position_ = 0;
};

TopOfRangePlatform::TopOfRangePlatform(std::vector<uint8_t> header, std::vector<uint8_t> record,
                                       uint8_t fill, int max_reads)
    : PlatformWrapper(platform::Platform::Default()),
      header_(std::move(header)),
      record_(std::move(record)),
      fill_(fill),
      max_reads_(max_reads) {}

Status TopOfRangePlatform::FileSize(const std::string&, uint32_t* size) {
  *size = kLength;
  return Status::kOk;
}

// Any path and mode opens the same contents, with a position of its own starting at 0.
Status TopOfRangePlatform::OpenFile(const std::string&, platform::OpenMode,
                                    std::unique_ptr<platform::File>* file) {
  *file = std::make_unique<TopFile>(this);
  return Status::kOk;
}

}  // namespace torvane::testing
