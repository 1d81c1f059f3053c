// JSON output of the tool: narrow text written so that every byte comes back.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_JSON_TEXT_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace torvane::tool {

// Appends `text` as a JSON string, quotes included. Each byte stands for the
// character of the same number: bytes 0x80 to 0xFF are written as \u0080 to
// \u00ff, control characters and DEL as escapes, so the result is ASCII and
// a reader that maps code points 0-255 back to bytes gets `text` exactly.
void AppendJsonString(std::string_view text, std::string* out);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_JSON_TEXT_H_
