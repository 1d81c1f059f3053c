// Files opened through file descriptors.
#ifndef TORVANE_PLATFORM_POSIX_FILE_H_
#define TORVANE_PLATFORM_POSIX_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvane::platform {

// Opens the existing file at `host_path`, never creating one. A folder, and
// anything else that is not a regular file, gives kAccessDenied; a
// read/write open that the file's mode, its attributes or a read-only file
// system refuses gives kWriteRefused. On failure *file is null.
Status OpenPosixFile(const std::string& host_path, OpenMode mode, std::unique_ptr<File>* file);

// Platform::HoldFile: answers what a read-only open answers, and on success
// hands out a file that keeps no descriptor.
Status HoldPosixFile(const std::string& host_path, std::unique_ptr<File>* file);

// The size (low 32 bits) of the file at `host_path`; 0 for a folder, as
// Windows reports it. kNotFound, with *size 0, when nothing is there.
Status PosixFileSize(const std::string& host_path, uint32_t* size);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_FILE_H_
