#include "config/configuration.h"

namespace torvane::config {

std::string ReadDatabaseDirectorySetting(platform::Platform& platform) {
  char buffer[kValueBufferSize] = {};
  // The count copied is not needed: the text ends at its NUL.
  platform.ReadProfileString(kGeneralSection, kDatabaseDirectoryKey, "", buffer, kValueBufferSize,
                             kConfigurationFile);
  // A backend that filled the whole buffer still gives at most 259 characters.
  buffer[kValueBufferSize - 1] = '\0';
  return std::string(buffer);
}

}  // namespace torvane::config
