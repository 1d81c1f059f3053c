/*
 * Passes record-path and code-page requests to the default platform and words the failures as
 * messages for the user.
 */
#include "library/record_path.h"

#include <string>

#include "platform/platform.h"

namespace torvane::tool {

std::string RecordPath(const std::string& host_path) {
  return platform::Platform::Default().RecordPath(host_path);
}

std::string RecordPathProblem(const std::string& host_path) {
  return host_path + " has a name that the records' code page " +
         platform::Platform::Default().CodePage() + " cannot write (see --code-page)";
}

bool UseCodePage(const std::string& code_page, std::string* error) {
  switch (platform::Platform::Default().UseCodePage(code_page)) {
    case platform::Status::kOk:
      return true;
    // The platform's current code page tells which reason applies: an empty one selects the
    // Windows wording, any other the wording that asks for a convertible number. *error is written
    // only on failure.
    case platform::Status::kInvalid:
      *error = platform::Platform::Default().CodePage().empty()
                   ? "--code-page is for Linux only: on Windows the records are in the system's "
                     "code page"
                   : "--code-page needs a Windows code page number that this system can "
                     "convert, such as 1252, not \"" +
                         code_page + "\"";
      return false;
    // Every other status gets one general message that names the code page but not the cause.
    default:
      *error = "cannot set the code page " + code_page;
      return false;
  }
}

}  // namespace torvane::tool
