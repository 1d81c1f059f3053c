// The page's files (page/), built into the tool so that it serves them
// with nothing else installed and no network.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_PAGE_FILES_H_
#define TORVANE_TOOLS_TORVANE_SERVE_PAGE_FILES_H_

#include <cstddef>
#include <vector>

namespace torvane::tool {

struct PageFile {
  const char* path;  // "/index.html", "/page.js"
  const char* type;  // its Content-Type
  const unsigned char* data;
  size_t size;
};

// Generated from page/ at build time (embed_page.cmake).
const std::vector<PageFile>& PageFiles();

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_PAGE_FILES_H_
