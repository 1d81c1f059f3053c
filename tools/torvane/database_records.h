// The records of a video database file as they are stored, read without
// writing a byte: what the loads never hand out (removed clips) and which
// sub-indices the file holds.
#ifndef TORVANE_TOOLS_TORVANE_DATABASE_RECORDS_H_
#define TORVANE_TOOLS_TORVANE_DATABASE_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::tool {

struct StoredRecord {
  uint8_t status = 0;  // 0: removed, an empty place
  std::string stamp;
  uint8_t sub_index = 0;
};

// Reads every whole record from the header's DataOffset on, under the
// database lock of camera number `camera` (1-64), opened for reading only.
// A file shorter than a header holds no record. False with a message
// naming the file when it cannot be read.
bool ReadStoredRecords(const std::string& host_path, int32_t camera,
                       std::vector<StoredRecord>* records, std::string* error);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_DATABASE_RECORDS_H_
