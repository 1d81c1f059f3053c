#include "library/load_report.h"

#include <memory>
#include <string_view>

#include "config/locations.h"
#include "dbfile/db_names.h"
#include "host/host.h"
#include "library/database_check.h"
#include "library/library_settings.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

std::string LastPath(const HandedOutTables& tables) {
  const int32_t count = tables.paths != nullptr ? tables.paths->size : 0;
  if (count == 0 || tables.paths->data[count - 1] == nullptr) return std::string();
  return tables.paths->data[count - 1];
}

// The clips the library probes for their times, named as it compares them.
bool IsAviClip(const std::string& path) {
  constexpr std::string_view kAvi = dbfile::kAviExtension;
  return path.size() >= kAvi.size() &&
         path.compare(path.size() - kAvi.size(), kAvi.size(), kAvi) == 0;
}

// ExplainLoad, or with `notes` false LoadShortfalls: the notes that leave
// the answer whole are then neither looked for nor said.
std::vector<Finding> Explain(const LoadOutcome& outcome, bool tell_waiting, bool notes) {
  platform::Platform& platform = platform::Platform::Default();
  std::vector<Finding> findings;
  const std::string where = PathForUser(outcome.path) + ": ";
  auto add = [&](bool incomplete, const std::string& text) {
    findings.push_back({incomplete, where + text});
  };
  const DatabaseReport report = DiagnoseDatabase(platform, outcome.path, outcome.file.lock_name,
                                                 Depth::kHeader, tell_waiting);
  if (!outcome.answered) {
    if (report.verdict == Verdict::kMissing) return findings;
    // A load whose reading of the records was cut short answers false: a
    // second reading of them tells where and why.
    const DatabaseReport records =
        DiagnoseDatabase(platform, outcome.path, outcome.file.lock_name, Depth::kRecords, false);
    if (records.records_cut) {
      add(true, "cannot read it after " + std::to_string(records.records_before_cut) +
                    " records, at offset " + std::to_string(records.cut_offset) + ": " +
                    records.reason);
      return findings;
    }
    // The file is there, yet the library made no slot for it: it says why,
    // naming the file first, as this line does.
    std::string why = outcome.problem;
    const std::string named = outcome.path + ": ";
    if (why.compare(0, named.size(), named) == 0) why.erase(0, named.size());
    if (why.empty())
      why = report.lock_note.empty() ? "the library did not take it" : report.lock_note;
    add(true, "not loaded: " + why);
    return findings;
  }
  switch (report.verdict) {
    case Verdict::kUnreadable:
      add(true, "cannot read it: " + report.reason);
      break;
    case Verdict::kNotAFile:
    case Verdict::kShorterThanHeader:
    case Verdict::kTooLarge:
      add(true, VerdictText(report));
      break;
    case Verdict::kDataOffsetBeyondEnd:
    case Verdict::kDataOffsetInsideHeader:
    case Verdict::kPartialRecord:
      add(true, "damaged: " + VerdictText(report));
      break;
    case Verdict::kHeaderBehind:
    case Verdict::kHeaderAhead:
      // The library repairs such a header before it reads, unless it may
      // not write.
      if (!notes) break;
      add(false, std::string(report.verdict == Verdict::kHeaderBehind ? "header behind"
                                                                      : "header ahead of") +
                     " its file (RecordCount " + std::to_string(report.header.record_count) + ", " +
                     std::to_string(report.records) + " whole records), left as it stands" +
                     (outcome.read_only ? ": --read-only" : ": the file may not be written"));
      break;
    default:
      break;
  }
  const int32_t clips = outcome.tables.clips();
  if (clips == 0 && outcome.refresh && !IsDamaged(report.verdict)) {
    const std::string first = FirstClipPath(platform, outcome.path, outcome.file.lock_name,
                                            outcome.sub_index, outcome.file.audio);
    if (!first.empty()) {
      add(true, "every clip was pruned, as its file is missing; the first: " + PathForUser(first));
    }
  }
  if (!notes) return findings;
  // The full load reads the last clip's file for its times; say when it
  // cannot be reached where the record says.
  const std::string last = LastPath(outcome.tables);
  if (clips > 0 && !outcome.refresh && outcome.mode != config::kBesideProgramMode &&
      !last.empty()) {
    if (!platform.FindFirstExists(last)) {
      add(false, "the last clip's file is missing: " + PathForUser(last));
    } else if (IsAviClip(last)) {
      std::unique_ptr<platform::AviFile> clip;
      const platform::Status status = platform.OpenAviFile(last, &clip);
      if (status == platform::Status::kIoError) {
        add(false, "the last clip's file cannot be read: " + PathForUser(last) + ": " +
                       PlatformErrorReason(status));
      }
    }
  }
  const std::string sharing = platform::Platform::Default().LockSharingProblem(outcome.path);
  if (!sharing.empty()) add(false, sharing);
  return findings;
}

}  // namespace

std::string LibraryProblem() {
  char text[2048];
  const int32_t length = TorvaneLastProblem(text, sizeof(text));
  return length > 0 ? std::string(text) : std::string();
}

std::vector<Finding> ExplainLoad(const LoadOutcome& outcome, bool tell_waiting) {
  return Explain(outcome, tell_waiting, true);
}

std::vector<Finding> LoadShortfalls(const LoadOutcome& outcome, bool tell_waiting) {
  return Explain(outcome, tell_waiting, false);
}

void FindingReporter::Report(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) Report(finding);
}

void FindingReporter::Report(const Finding& finding) {
  if (finding.incomplete) incomplete_ = true;
  if (quiet_ || !said_.insert(finding.text).second) return;
  ReportError(command_, finding.text);
}

}  // namespace torvane::tool
