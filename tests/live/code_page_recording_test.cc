// A recording made on Linux in a folder with a name beyond ASCII: the
// tool's recorder writes the records' paths in the recorder's ANSI code
// page, as a recorder on Windows does, and the library, reading them
// through the tool, finds every clip. POSIX only: on Windows the host's
// narrow names are in that code page already.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "live/tool_path.h"
#include "support/child_process.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

constexpr int kTimeoutMs = 60000;

// The lines a run of the tool writes to its standard output, and its exit
// status.
struct ToolRun {
  std::vector<std::string> lines;
  int status = -1;
};

ToolRun RunTool(const std::vector<std::string>& args) {
  ToolRun run;
  std::unique_ptr<ChildProcess> tool = ChildProcess::StartProgram(ToolPath(), args);
  if (tool == nullptr) return run;
  std::string line;
  while (tool->ReadLine(&line, kTimeoutMs)) run.lines.push_back(line);
  run.status = tool->Wait();
  return run;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

struct Case {
  const char* folder;     // the host's name of the recording's folder, UTF-8
  const char* code_page;  // --code-page, or null for the default
  std::string recorded;   // how the records name that folder
};

TEST(CodePageRecordingTest, TheRecordsNameTheFolderInTheCodePageAndEveryClipLoads) {
  ASSERT_TRUE(ToolExists()) << ToolPath();
  const Case cases[] = {
      {"rec\xC3\xA9", nullptr, "rec\xE9\\Cam1"},  // é, 1252 by default
      {"\xC5\xA1kola", "1250",
       "\x9A"
       "kola\\Cam1"},  // š in Central European
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir dir;
    dir.MakeDir(c.folder);
    const std::string folder = dir.HostPath(c.folder);
    std::vector<std::string> record = {
        "record",  "--db-dir",          folder,    "--camera", "1", "--count", "3",
        "--start", "20240301120000000", "--clips", "avi"};
    if (c.code_page != nullptr) record.insert(record.end(), {"--code-page", c.code_page});
    const ToolRun recorded = RunTool(record);
    ASSERT_EQ(recorded.status, 0);
    const std::vector<uint8_t> database = dir.ReadFile(std::string(c.folder) + "\\Cam1.db");
    EXPECT_TRUE(Contains(database, c.recorded))
        << "the records do not name the folder in the code page";
    EXPECT_FALSE(Contains(database, std::string(c.folder) + "\\Cam1"));

    // The library, told the same code page, maps the records back to the
    // host's names: no clip is pruned, and the last one's end is probed.
    ScopedVariable code_page("TORVANE_CODE_PAGE", c.code_page);
    const ToolRun listed =
        RunTool({"list", "--db-dir", folder, "--camera", "1", "--refresh", "--format", "csv"});
    EXPECT_EQ(listed.status, 0);
    ASSERT_EQ(listed.lines.size(), 4u);
    const std::string last = "20240301120200000,1,20240301120200000,20240301120201000,";
    EXPECT_EQ(listed.lines[3].substr(0, last.size()), last) << listed.lines[3];
  }
}

TEST(CodePageRecordingTest, ANameTheCodePageCannotWriteIsRefused) {
  ASSERT_TRUE(ToolExists()) << ToolPath();
  TempDir dir;
  const char kJapanese[] = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本: not in 1252
  dir.MakeDir(kJapanese);
  const ToolRun refused = RunTool({"record", "--db-dir", dir.HostPath(kJapanese), "--camera", "1"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(dir.Exists(std::string(kJapanese) + "\\Cam1.db"));
  // Told a code page that holds the name, the recorder writes it.
  const ToolRun written = RunTool(
      {"record", "--db-dir", dir.HostPath(kJapanese), "--camera", "1", "--code-page", "932"});
  EXPECT_EQ(written.status, 0);
  EXPECT_TRUE(Contains(dir.ReadFile(std::string(kJapanese) + "\\Cam1.db"), "\x93\xFA\x96\x7B"));
  // A code page the system cannot convert is a wrong argument.
  EXPECT_EQ(RunTool({"record", "--db-dir", dir.HostPath(kJapanese), "--camera", "1", "--code-page",
                     "99999"})
                .status,
            2);
}

}  // namespace
}  // namespace torvane::testing

#endif  // _WIN32
