// The Windows form of the tool's host paths as the records and the library
// name them: each '/' a '\', in the recorder's ANSI code page. On Linux the
// host names files in UTF-8, which is converted into the code page the tool
// is told (--code-page, else TORVANE_CODE_PAGE, else 1252) and which the
// library maps back the same way; on Windows the host's narrow names are in
// the system's ANSI code page already.
#ifndef TORVANE_TOOLS_TORVANE_RECORD_PATH_H_
#define TORVANE_TOOLS_TORVANE_RECORD_PATH_H_

#include <string>

namespace torvane::tool {

// The record form of `host_path`, or empty text when a name in it has no
// character in the code page.
std::string RecordPath(const std::string& host_path);

// The reason that RecordPath gives no form of `host_path`, for a message.
std::string RecordPathProblem(const std::string& host_path);

// Makes `code_page` (a Windows code page number) the code page of the
// process, the library's included. False with the reason when the host
// cannot convert it, or on Windows, whose code page is the system's.
bool UseCodePage(const std::string& code_page, std::string* error);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_RECORD_PATH_H_
