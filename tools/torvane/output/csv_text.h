// CSV output of the tool (RFC 4180): fields quoted where they must be.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_CSV_TEXT_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_CSV_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace torvane::tool {

// Appends `text` as one field: as it is, or in double quotes with each
// quote doubled when it holds a comma, a quote or a line break.
void AppendCsvField(std::string_view text, std::string* out);
// Appends the fields as one line, ended by CR LF.
void AppendCsvLine(const std::vector<std::string>& fields, std::string* out);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_CSV_TEXT_H_
