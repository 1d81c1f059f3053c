// torvane record: appends clips to a database file as the recorder does, with
// their clip files, and removes clips.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "clip_files.h"
#include "commands.h"
#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "platform/platform.h"
#include "recorder.h"
#include "stamp.h"

namespace torvane::tool {

namespace {

// The limits and defaults quoted in this text are not tied to the code: RunRecordCommand sets them
// in its calls of Integer, so a change there has to be repeated here.
const char kRecordUsage[] =
    "usage: torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
    "                      [--count K] [--start STAMP] [--every SECONDS]\n"
    "                      [--status B] [--file-type T] [--clips none|avi]\n"
    "                      [--text-samples N] [--partial [--partial-bytes P]]\n"
    "                      [--remove-every K] [--steps]\n"
    "       torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
    "                      --remove STAMP\n"
    "       torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
    "                      --check\n"
    "\n"
    "Writes a database file in DIR the way the recorder does: under the file's\n"
    "database lock, each clip's record first, then the header (RecordCount,\n"
    "LiveCount, Written, LatestStamp). The file is created when missing.\n"
    "\n"
    "  --db-dir DIR         folder of the database files (it must exist)\n"
    "  --camera N           camera or audio channel number 1-64 (Cam1.db is 1)\n"
    "  --sub S              sub-index 0-99 of the clips (default 0)\n"
    "  --audio              the audio database: AudN.db, or AudN.dstSS for\n"
    "                       sub-index SS from 1 on\n"
    "  --backup             the backup database: BackupN.db, BackupAN.db, ...\n"
    "  --count K            clips to append (default 1; with --steps the most\n"
    "                       clips in all, default no limit)\n"
    "  --start STAMP        17-digit stamp of the first clip, yyyymmddhhmmssmmm\n"
    "                       (default: --every after the header's LatestStamp,\n"
    "                       or the current time for a new database)\n"
    "  --every SECONDS      time from one clip to the next, up to three\n"
    "                       decimals (default 60)\n"
    "  --status B           status byte of the records 1-255 (default 1)\n"
    "  --file-type T        file type byte 0-255 (0 = .avi, other = .m1v)\n"
    "  --clips none|avi     avi: also write each clip file into DIR/CamN\n"
    "                       (AudN, BackupN, BackupAN): an AVI file with video,\n"
    "                       audio and a text stream, .m1v or .wav as the record\n"
    "                       names it (default none)\n"
    "  --text-samples N     samples of the AVI text stream 0-100000 (default 1)\n"
    "  --partial            then write a partial record (the first 300 bytes of\n"
    "                       the next clip's record) and no header, as an append\n"
    "                       cut short\n"
    "  --partial-bytes P    bytes of the partial record 1-351 (default 300)\n"
    "  --remove-every K     after every K clips appended, remove the oldest clip\n"
    "                       of this run that is still live, as a recorder frees\n"
    "                       room (Status 0, LiveCount down; the clip file is kept)\n"
    "  --steps              append in steps driven by standard input: each line\n"
    "                       holds the number of clips of one step (an empty line\n"
    "                       is 1); after each step one line \"appended A removed R\"\n"
    "                       (totals of the run) is written and flushed. Ends at\n"
    "                       the end of the input or once --count clips are\n"
    "                       appended\n"
    "  --check              check the database as the recorder does before it\n"
    "                       trusts one: the length fits RecordCount whole records,\n"
    "                       LiveCount counts the live records and LatestStamp is\n"
    "                       not older than any record. Writes nothing; one line\n"
    "                       \"FILE: consistent, ...\" or \"FILE: inconsistent: ...\"\n"
    "  --remove STAMP       mark the first live record of the sub-index with\n"
    "                       that stamp empty (Status 0) and lower LiveCount; the\n"
    "                       clip file is kept\n"
    "  --help               this text\n"
    "  --version            the tool's version\n"
    "\n"
    "Each clip appended or removed takes the database lock once, for its record\n"
    "and then its header, so a reader may come in between any two clips.\n"
    "\n"
    "Exit status: 0 done (--check: consistent), 1 the database could not be\n"
    "written (or holds no such clip to remove, or --check found it\n"
    "inconsistent or missing), 2 a wrong argument or a missing folder.\n";

// The help text names this default too.
constexpr uint32_t kDefaultPartialBytes = 300;
// Bounds --count, --remove-every and the number on one line of --steps; with --steps it is also
// the total when --count is not given.
constexpr int64_t kMaxCount = 1000000;

struct Target {
  std::string file_name;    // "Cam1.db", "Aud3.dst05", ...
  std::string clip_folder;  // "Cam1", "Aud3", ...
  // Passed to the Recorder together with the database's path.
  std::string lock_name;
};

// Audio and backup choose the stem, and the number completes it: audio channel 3 with sub-index 5
// gives the folder "Aud3" and the file "Aud3.dst05".
Target ChooseTarget(int camera, int sub_index, bool audio, bool backup) {
  Target target;
  std::string number = std::to_string(camera);
  std::string stem = audio ? (backup ? "BackupA" : "Aud") : (backup ? "Backup" : "Cam");
  target.clip_folder = stem + number;
  // Only audio has a file of its own for each sub-index; video clips of every sub-index share one
  // .db file and are told apart by the field in their records.
  if (audio && sub_index > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".dst%.2d", sub_index);
    target.file_name = target.clip_folder + suffix;
  } else {
    target.file_name = target.clip_folder + ".db";
  }
  // The lock name depends on kind and number alone, so a backup database shares the lock of its
  // main one, and the audio files of all sub-indexes of a channel share one as well.
  uint16_t lock_number = static_cast<uint16_t>(camera);
  target.lock_name = audio ? dbfile::AudioLockName(lock_number, kLocalLocation)
                           : dbfile::VideoLockName(lock_number, kLocalLocation);
  return target;
}

// The clip's file name as the library builds it from the record.
std::string ClipFileName(const std::string& stamp, int sub_index, bool audio, int file_type) {
  // For example, a video clip of sub-index 2 with file type 0 is named "QzDST", its stamp and
  // ".avi". Audio gives .wav whatever the file type says.
  std::string prefix = sub_index == 0 ? "Event" : "QzDST";
  std::string extension = audio ? ".wav" : (file_type == 0 ? ".avi" : ".m1v");
  return prefix + stamp + extension;
}

// One line of standard input, without its line end; false at the end of
// the input.
bool ReadInputLine(std::string* text) {
  text->clear();
  char chunk[256];
  // A line longer than the buffer arrives in several pieces, which are joined until one ends in a
  // newline.
  while (std::fgets(chunk, sizeof(chunk), stdin) != nullptr) {
    *text += chunk;
    if (!text->empty() && text->back() == '\n') break;
  }
  // An empty line still holds its newline here and counts as a line; nothing at all means the end
  // of the input. A last line without a newline is returned like the others.
  if (text->empty()) return false;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return true;
}

// Text without the blanks around it.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  // Text of blanks alone becomes empty, which --steps then reads as a step of one clip.
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The line --check writes for a database that exists.
std::string CheckSummary(const std::string& file_name, const Recorder::CheckResult& result) {
  // Problems decide first, so a database with any of them is reported as inconsistent even if its
  // length is 0.
  if (!result.problems.empty()) {
    std::string text = file_name + ": inconsistent:";
    for (size_t i = 0; i < result.problems.size(); ++i) {
      text += (i == 0 ? " " : "; ") + result.problems[i];
    }
    return text;
  }
  if (result.length == 0) return file_name + ": consistent, empty (no header yet)";
  return file_name + ": consistent, " + std::to_string(result.records) + " record" +
         (result.records == 1 ? "" : "s") + ", " + std::to_string(result.live) + " live";
}

bool IsDigits(const std::string& text, size_t count) {
  if (text.size() != count) return false;
  for (char c : text) {
    // The plain range test accepts ASCII digits alone, whatever the locale.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Checks the arguments first, then opens the database and does one of three things: check, remove,
// or append. The first two return early, before a clip folder is made. Appending works out the
// first stamp, runs the clips singly or in steps, and may end with a partial record.
int RunRecordCommand(const std::vector<std::string>& args) {
  const std::string command = "record";
  CommandLine line;
  int status = ParseOptions(
      command, args,
      {{"--db-dir", "--camera", "--sub", "--count", "--start", "--every", "--status", "--file-type",
        "--clips", "--text-samples", "--partial-bytes", "--remove", "--remove-every"},
       {"--audio", "--backup", "--partial", "--steps", "--check"}},
      kRecordUsage, &line);
  // A negative status means that the command should go on; any other is the exit status.
  if (status >= 0) return status;
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  if (!line.Has("--db-dir")) return UsageError(command, "--db-dir is required");
  if (!line.Has("--camera")) return UsageError(command, "--camera is required");

  std::string error;
  int64_t camera = 0;
  int64_t sub_index = 0;
  int64_t count = 0;
  int64_t record_status = 0;
  int64_t file_type = 0;
  int64_t text_samples = 0;
  int64_t partial_bytes = 0;
  int64_t remove_every = 0;
  // Read ahead of the numbers because the default of --count depends on it: 1 clip normally,
  // kMaxCount with steps.
  const bool steps = line.Has("--steps");
  // The chain stops at the first bad value, so `error` describes that one. --remove-every defaults
  // to 0, outside its allowed range, which lets 0 stand for "not given" further down.
  if (!line.Integer("--camera", 1, 64, 1, &camera, &error) ||
      !line.Integer("--sub", 0, 99, 0, &sub_index, &error) ||
      !line.Integer("--count", 0, kMaxCount, steps ? kMaxCount : 1, &count, &error) ||
      !line.Integer("--status", 1, 255, 1, &record_status, &error) ||
      !line.Integer("--file-type", 0, 255, 0, &file_type, &error) ||
      !line.Integer("--text-samples", 0, kMaxTextSamples, 1, &text_samples, &error) ||
      !line.Integer("--partial-bytes", 1, dbfile::kRecordSize - 1, kDefaultPartialBytes,
                    &partial_bytes, &error) ||
      !line.Integer("--remove-every", 1, kMaxCount, 0, &remove_every, &error)) {
    return UsageError(command, error);
  }
  bool audio = line.Has("--audio");
  bool write_clips = false;
  if (line.Has("--clips")) {
    std::string clips = line.Value("--clips");
    if (clips == "avi") {
      write_clips = true;
    } else if (clips != "none") {
      return UsageError(command, "--clips must be none or avi, not \"" + clips + "\"");
    }
  }
  // In milliseconds, like the start time it is added to.
  int64_t every = 60000;
  if (line.Has("--every") && !ParseSeconds(line.Value("--every"), &every)) {
    return UsageError(command, "--every must be a number of seconds such as 60 or 0.5, not \"" +
                                   line.Value("--every") + "\"");
  }
  // Stays 0 without --start until the database has been opened, because the default comes from its
  // header.
  int64_t start = 0;
  if (line.Has("--start") && !ParseStamp(line.Value("--start"), &start)) {
    return UsageError(command,
                      "--start must be a 17-digit time stamp yyyymmddhhmmssmmm of a "
                      "real date, not \"" +
                          line.Value("--start") + "\"");
  }
  // The options of appending, which removing and checking do not take.
  static const char* const kAppendOptions[] = {
      "--count",        "--start",   "--every",         "--status",       "--file-type", "--clips",
      "--text-samples", "--partial", "--partial-bytes", "--remove-every", "--steps"};
  bool removing = line.Has("--remove");
  bool checking = line.Has("--check");
  if (removing && checking) return UsageError(command, "--remove cannot be combined with --check");
  if (removing || checking) {
    const char* mode = removing ? "--remove" : "--check";
    // Options that would have no effect are refused instead of ignored, and the message names the
    // first one found.
    for (const char* name : kAppendOptions) {
      if (line.Has(name)) {
        return UsageError(command, std::string(mode) + " cannot be combined with " + name);
      }
    }
    // Checks length and digits but not the date, so a record whose stamp is no real date can still
    // be named.
    if (removing && !IsDigits(line.Value("--remove"), dbfile::kRecordStampWidth)) {
      return UsageError(
          command, "--remove needs a 17-digit time stamp, not \"" + line.Value("--remove") + "\"");
    }
  } else if (line.Has("--partial-bytes") && !line.Has("--partial")) {
    return UsageError(command, "--partial-bytes needs --partial");
  }

  std::string folder = line.Value("--db-dir");
  if (folder.empty() || !IsDirectory(folder)) {
    ReportError(command, "no such folder: " + folder);
    // A missing folder counts as a wrong argument and gives status 2, unlike a database that fails
    // to open.
    return kExitUsage;
  }
  // The full path is needed because the clip folder derived from it is stored in every record.
  std::string absolute = AbsolutePath(folder);
  if (absolute.empty()) {
    ReportError(command, "cannot tell the full path of " + folder);
    return kExitUsage;
  }

  int sub = static_cast<int>(sub_index);
  Target target = ChooseTarget(static_cast<int>(camera), sub, audio, line.Has("--backup"));
  // The database is known under two spellings: this path for the host and its Windows form, both
  // handed to the Recorder.
  std::string host_path = JoinPath(absolute, target.file_name);
  platform::Platform& platform = platform::Platform::Default();
  Recorder recorder(platform, host_path, WindowsForm(host_path), target.lock_name);
  if (!recorder.Open(&error)) {
    ReportError(command, error);
    return kExitFailed;
  }

  // Returns before the steps that make a folder, a clip file or a record.
  if (checking) {
    Recorder::CheckResult result;
    if (!recorder.Check(&result, &error)) {
      ReportError(command, error);
      return kExitFailed;
    }
    // A missing database is a failure here, whereas an existing one of length 0 counts as
    // consistent.
    if (result.missing) {
      ReportError(command, "no database " + host_path);
      return kExitFailed;
    }
    std::printf("%s\n", CheckSummary(target.file_name, result).c_str());
    return result.problems.empty() ? kExitOk : kExitFailed;
  }

  if (removing) {
    bool found = false;
    std::string stamp = line.Value("--remove");
    // The return value reports errors, while `found` tells whether a live record matched; a search
    // without a match is no error of the call but still ends in status 1.
    if (!recorder.Remove(stamp, static_cast<uint8_t>(sub), &found, &error)) {
      ReportError(command, error);
      return kExitFailed;
    }
    if (!found) {
      ReportError(command, "no live clip " + stamp + " of sub-index " + std::to_string(sub) +
                               " in " + host_path);
      return kExitFailed;
    }
    std::printf("%s: removed clip %s\n", target.file_name.c_str(), stamp.c_str());
    return kExitOk;
  }

  std::string clip_host_folder = JoinPath(absolute, target.clip_folder);
  std::string clip_folder = WindowsForm(clip_host_folder);
  // The path must be shorter than the record's field, leaving at least one character of it free.
  // This holds with --clips none as well, since the records name the folder either way.
  if (clip_folder.size() >= dbfile::kRecordDirectoryWidth) {
    ReportError(command, "the clip folder's path is longer than " +
                             std::to_string(dbfile::kRecordDirectoryWidth - 1) +
                             " characters: " + clip_folder);
    return kExitUsage;
  }
  if (write_clips && !MakeDirectory(clip_host_folder)) {
    ReportError(command, "cannot make the folder " + clip_host_folder);
    return kExitFailed;
  }
  // Without --start the run continues the database: a latest stamp of 12:00:00.000 and the default
  // interval give 12:01:00.000 for the first clip.
  if (!line.Has("--start")) {
    std::string latest;
    if (!recorder.LatestStamp(&latest, &error)) {
      ReportError(command, error);
      return kExitFailed;
    }
    int64_t latest_time = 0;
    // A header without a usable stamp, as in a new database, falls through to the current time,
    // with the milliseconds set to 0.
    if (ParseStamp(latest, &latest_time)) {
      start = latest_time + every;
    } else {
      LocalTime now = CurrentLocalTime();
      start = StampMilliseconds(now.year, now.month, now.day, now.hour, now.minute, now.second, 0);
    }
  }

  // Each clip as the recorder makes it: the clip file, then its record.
  auto make_record = [&](int64_t index, dbfile::DBRecord* record, std::string* why) {
    std::string stamp;
    // The stamp is worked out from the start and the index, not from the clip before: with 60000
    // ms between clips, index 2 lies 120000 ms after the start.
    if (!FormatStamp(start + index * every, &stamp)) {
      *why = "clip " + std::to_string(index + 1) + " would fall beyond the year 9999";
      return false;
    }
    // The option's range starts at 1 because a status of 0 marks a removed record.
    record->status = static_cast<uint8_t>(record_status);
    record->stamp = stamp;
    record->directory = clip_folder;
    record->file_type = static_cast<uint8_t>(file_type);
    record->sub_index = static_cast<uint8_t>(sub);
    // Stays 0 when no clip file is written; otherwise the real size replaces it below.
    record->file_size = 0;
    if (!write_clips) return true;
    std::vector<uint8_t> bytes;
    // The choice follows the same order as ClipFileName, audio before file type, so that content
    // and extension agree. Change both together.
    if (audio) {
      bytes = BuildWaveClip();
    } else if (file_type != 0) {
      bytes = BuildMpegClip();
    } else {
      bytes = BuildAviClip(static_cast<int32_t>(text_samples), target.clip_folder + " " + stamp);
    }
    std::string clip_path =
        JoinPath(clip_host_folder, ClipFileName(stamp, sub, audio, static_cast<int>(file_type)));
    // The file is written before the caller appends the record, so a record does not name a file
    // that is still to be written; if writing fails, no record follows.
    if (!WriteWholeFile(clip_path, bytes)) {
      *why = "cannot write " + clip_path;
      return false;
    }
    record->file_size = static_cast<uint32_t>(bytes.size());
    return true;
  };

  // The clips of this run still live, oldest first, with their places: what
  // --remove-every takes away.
  std::deque<std::pair<int32_t, std::string>> live;
  int64_t appended = 0;
  int64_t removed = 0;
  std::string first;
  std::string last;
  // Clips appended before a failure stay in the database, so the message says how many there are.
  auto report_failure = [&](const std::string& why) {
    ReportError(command, why + " (" + std::to_string(appended) + " of " + std::to_string(count) +
                             " clips appended)");
    return kExitFailed;
  };
  // Appends one clip, then removes the oldest one when its turn has come.
  auto append_one = [&]() {
    dbfile::DBRecord record;
    int32_t index = 0;
    // `appended` doubles as the index of the next clip, so the stamps go on without a gap from one
    // step to the next. Both calls put their reason into `error`.
    if (!make_record(appended, &record, &error) || !recorder.Append(record, &index, &error)) {
      return false;
    }
    if (appended == 0) first = record.stamp;
    last = record.stamp;
    ++appended;
    if (remove_every == 0) return true;
    // Kept only when clips are to be removed; otherwise the queue would grow for nothing.
    live.emplace_back(index, record.stamp);
    // With --remove-every 3, clips 3, 6 and 9 each free one place; with 1, each clip is removed
    // right after it was appended if no older one is left.
    if (appended % remove_every != 0) return true;
    // A clip that another writer has removed already is passed over.
    while (!live.empty()) {
      bool found = false;
      // A copy, because pop_front destroys the element that a reference would point to.
      const std::pair<int32_t, std::string> oldest = live.front();
      live.pop_front();
      // Looks at the place remembered from the append and passes the stamp and sub-index along to
      // identify the clip.
      if (!recorder.RemoveAt(oldest.first, oldest.second, static_cast<uint8_t>(sub), &found,
                             &error)) {
        // The clip just appended is already counted, so the failure message includes it.
        return false;
      }
      if (found) {
        // Counts a removal of this run alone, not a clip that was gone before.
        ++removed;
        break;
      }
    }
    return true;
  };

  if (steps) {
    std::string input;
    // The count is tested before reading, so no line is consumed once the limit is reached, and
    // --count 0 ends without waiting for input.
    while (appended < count && ReadInputLine(&input)) {
      std::string text = Trimmed(input);
      int64_t step = 1;
      // An empty line keeps the step of 1. A step of 0 is allowed: it appends nothing but still
      // gets its line of totals.
      if (!text.empty() && (!ParseDecimal(text, &step) || step < 0 || step > kMaxCount)) {
        ReportError(command, "a step must be a number of clips 0-" + std::to_string(kMaxCount) +
                                 ", not \"" + text + "\" (" + std::to_string(appended) +
                                 " clips appended)");
        return kExitUsage;
      }
      // The limit also holds within a step: with --count 5 and 3 clips appended, a step of 4
      // appends 2.
      for (int64_t i = 0; i < step && appended < count; ++i) {
        if (!append_one()) return report_failure(error);
      }
      std::printf("appended %lld removed %lld\n", static_cast<long long>(appended),
                  static_cast<long long>(removed));
      // Output to a pipe is normally held back in a buffer, so without the flush a program that
      // waits for this line before sending the next step would hang.
      std::fflush(stdout);
    }
  } else {
    while (appended < count) {
      if (!append_one()) return report_failure(error);
    }
  }
  std::string summary = target.file_name + ": " + std::to_string(appended) + " clip" +
                        (appended == 1 ? "" : "s") + " appended";
  // Without clips there are no first and last stamps to show.
  if (appended > 0) summary += " (" + first + " to " + last + ")";
  if (remove_every != 0) {
    summary += ", " + std::to_string(removed) + " removed";
  }
  if (line.Has("--partial")) {
    dbfile::DBRecord record;
    // The partial record belongs to the clip that would come next, so it uses the next index. With
    // --clips avi its clip file is written too, and --count 0 gives a partial record alone.
    if (!make_record(appended, &record, &error) ||
        !recorder.AppendPartial(record, static_cast<uint32_t>(partial_bytes), &error)) {
      ReportError(command, error);
      return kExitFailed;
    }
    summary +=
        ", then " + std::to_string(partial_bytes) + " bytes of the record of " + record.stamp;
  }
  // With --steps this line follows the totals of the steps, so a reader of the output must expect
  // one line more.
  std::printf("%s\n", summary.c_str());
  return kExitOk;
}

}  // namespace torvane::tool
