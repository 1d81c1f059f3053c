// What the fuzz targets share: a check that ends the run as a crash, so that
// the fuzzer keeps the input, and a scratch folder for the files a target
// hands to the library.
#ifndef TORVANE_FUZZ_FUZZ_SUPPORT_H_
#define TORVANE_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Aborts with the failed condition when it does not hold.
#define TORVANE_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) \
               : ::torvane::fuzz::CheckFailed(__FILE__, __LINE__, #condition))

namespace torvane::fuzz {

[[noreturn]] void CheckFailed(const char* file, int line, const char* condition);

// A fresh folder under $TMPDIR (else /tmp), made on the first call and
// removed with everything in it when the process exits normally. Host form,
// ending in '/'.
const std::string& ScratchFolder();

// Writes `size` bytes as the whole file, creating or truncating it; makes
// missing folders. Aborts when the host refuses.
void WriteHostFile(const std::string& host_path, const uint8_t* data, size_t size);
void WriteHostFile(const std::string& host_path, const std::vector<uint8_t>& bytes);
// The whole file; aborts when it cannot be read.
std::vector<uint8_t> ReadHostFile(const std::string& host_path);

}  // namespace torvane::fuzz

#endif  // TORVANE_FUZZ_FUZZ_SUPPORT_H_
