#include "config/configuration.h"

namespace torvane::config {

std::string ReadDatabaseDirectorySetting(platform::Platform& platform) {
  std::string value = platform.ReadProfileString(kGeneralSection, kDatabaseDirectoryKey, "",
                                                 kValueBufferSize, kConfigurationFile);
  // A backend that answered more still gives at most 259 characters.
  if (value.size() > kValueBufferSize - 1) value.resize(kValueBufferSize - 1);
  return value;
}

}  // namespace torvane::config
