// The recording system's shared configuration file. The library reads one
// value of it: the folder of the database files.
#ifndef TORVANE_CONFIG_CONFIGURATION_H_
#define TORVANE_CONFIG_CONFIGURATION_H_

#include <string>

#include "platform/platform.h"

namespace torvane::config {

// Named without a folder: the platform looks it up in the Windows directory.
inline constexpr char kConfigurationFile[] = "VokMulti.INI";
inline constexpr char kGeneralSection[] = "General";
inline constexpr char kDatabaseDirectoryKey[] = "DOM";
// The value is read as into a buffer of this size, so it keeps 259 characters.
inline constexpr unsigned kValueBufferSize = 260;

// "DOM" of section "General", read afresh; empty when the file, the section
// or the key is missing.
std::string ReadDatabaseDirectorySetting(platform::Platform& platform);

}  // namespace torvane::config

#endif  // TORVANE_CONFIG_CONFIGURATION_H_
