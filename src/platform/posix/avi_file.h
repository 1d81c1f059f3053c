// The POSIX AVI file library: a reader of the RIFF headers that answers what
// the Windows AVI file library answers for stream order, type and length.
#ifndef TORVANE_PLATFORM_POSIX_AVI_FILE_H_
#define TORVANE_PLATFORM_POSIX_AVI_FILE_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvane::platform {

// Opens the AVI file at `host_path` (already in host form) read-only.
Status OpenPosixAviFile(const std::string& host_path, std::unique_ptr<AviFile>* file);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_AVI_FILE_H_
