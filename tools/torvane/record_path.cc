/*
 * Gives host paths their Windows form through two sets of definitions, one for Windows and one for
 * POSIX. Only the POSIX set converts text, so only there can RecordPath fail, and UseCodePage
 * passes its choice on through an environment variable.
 */
#include "record_path.h"

#include <string>
#include <utility>

#include "platform/windows_path.h"

#ifndef _WIN32
#include <cstdlib>

#include "platform/posix/code_page.h"
#endif

namespace torvane::tool {

#ifdef _WIN32

std::string RecordPath(const std::string& host_path) { return platform::ToWindowsPath(host_path); }

std::string RecordPathProblem(const std::string&) { return std::string(); }

bool UseCodePage(const std::string&, std::string* error) {
  *error = "--code-page is for Linux only: on Windows the records are in the system's code page";
  return false;
}

#else  // POSIX

std::string RecordPath(const std::string& host_path) {
  std::string path;
  // Empty text is the failure signal here; RecordPathProblem words the reason without testing the
  // path again.
  if (!platform::posix::Utf8ToAnsi(host_path, &path)) return std::string();
  return platform::ToWindowsPath(std::move(path));
}

std::string RecordPathProblem(const std::string& host_path) {
  return host_path + " has a name that the records' code page " +
         platform::posix::CurrentCodePage() + " cannot write (see --code-page)";
}

bool UseCodePage(const std::string& code_page, std::string* error) {
  if (!platform::posix::IsKnownCodePage(code_page)) {
    *error =
        "--code-page needs a Windows code page number that this system can convert, such "
        "as 1252, not \"" +
        code_page + "\"";
    return false;
  }
  // The final 1 replaces a value already in the environment, so the option wins over an inherited
  // one.
  if (::setenv(platform::posix::kCodePageVariable, code_page.c_str(), 1) != 0) {
    *error = std::string("cannot set ") + platform::posix::kCodePageVariable;
    return false;
  }
  return true;
}

#endif

}  // namespace torvane::tool
