// What a load could not do, each in one line for standard error: the
// answer of an export against a diagnosis of the database file it read.
// `list` and `exec` say these after their loads.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_LOAD_REPORT_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_LOAD_REPORT_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/database_files.h"
#include "library/handed_out_tables.h"
#include "output/messages.h"

namespace torvane::tool {

// One load as it was asked and answered.
struct LoadOutcome {
  DatabaseFile file;
  std::string path;  // Windows form: the database folder and file.name
  int sub_index = 0;
  uint16_t mode = kRecorderMode;  // the database mode of the load
  bool refresh = false;           // LoadDBNoReLoad rather than LoadDB
  bool read_only = false;         // the library's read-only switch was on
  bool answered = false;          // the export answered true
  std::string problem;            // the library's reason after the load, "" for none
  HandedOutTables tables;         // the slot's tables after the load, when answered
};

struct Finding {
  // True when the answer is incomplete: the file could not be read, is not
  // a database, is damaged, or lost every clip to pruning. False for a note
  // that leaves the answer whole.
  bool incomplete = false;
  std::string text;  // "/srv/rec/Cam1.db: cannot read it: Permission denied"
};

// The calling thread's latest problem in the library (TorvaneLastProblem):
// why its latest call delivered less than asked, "" when it did not.
std::string LibraryProblem();

// The findings of one load, most serious first; none when the load
// delivered what the file holds. A load that answered false for a file
// that is not there finds nothing: the caller says there is no database.
std::vector<Finding> ExplainLoad(const LoadOutcome& outcome, bool tell_waiting);
// The findings of ExplainLoad that make the answer incomplete, in the same
// order, for a caller that says nothing else: the notes, and the looks at
// the last clip's file and the lock's sharing that they need, are left out.
std::vector<Finding> LoadShortfalls(const LoadOutcome& outcome, bool tell_waiting);

// Writes findings as "torvane COMMAND: TEXT" lines on standard error, each
// line once per run, unless quiet; remembers whether any was incomplete.
class FindingReporter {
 public:
  FindingReporter(std::string command, bool quiet) : command_(std::move(command)), quiet_(quiet) {}

  void Report(const std::vector<Finding>& findings);
  void Report(const Finding& finding);
  bool incomplete() const { return incomplete_; }
  bool quiet() const { return quiet_; }

 private:
  std::string command_;
  bool quiet_;
  bool incomplete_ = false;
  std::set<std::string> said_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_LOAD_REPORT_H_
