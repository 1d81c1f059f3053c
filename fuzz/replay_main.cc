// A main for the fuzz targets where libFuzzer is missing: runs every input
// named on the command line once (a folder stands for the files in it, in
// name order) and stops at the first crash, as the fuzzer would. It builds
// from the same target source as the fuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as for libFuzzer: a target that needs set-up defines it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The inputs `path` names: itself, or the regular files of a folder.
bool CollectInputs(const std::string& path, std::vector<std::string>* inputs) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    inputs->push_back(path);
    return true;
  }
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    std::fprintf(stderr, "replay: cannot list %s\n", path.c_str());
    return false;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(folder)) {
    std::string file = path + "/" + entry->d_name;
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(file);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  inputs->insert(inputs->end(), names.begin(), names.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!CollectInputs(argv[i], &inputs)) return 2;
  }
  for (const std::string& input : inputs) {
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    std::vector<uint8_t> bytes = torvane::fuzz::ReadHostFile(input);
    // A heap block of exactly the input's size, so that a read past its end
    // is caught as the fuzzer would catch it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs, no crash\n", inputs.size());
  return 0;
}
