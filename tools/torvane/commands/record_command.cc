// torvane record: appends clips to a database file as the recorder does, with
// their clip files, and removes clips.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "clips/stamp.h"
#include "commands/commands.h"
#include "commands/time_options.h"
#include "dbfile/db_format.h"
#include "dbfile/db_names.h"
#include "library/database_files.h"
#include "library/record_path.h"
#include "output/progress.h"
#include "platform/platform.h"
#include "recorder/clip_files.h"
#include "recorder/recorder.h"
#include "time/seconds.h"

namespace torvane::tool {

namespace {

// The synopsis is written out by hand because the command has three forms, and UsageOf then makes
// none from the options. The parser reads the options list alone, so a new option goes into that
// list and, to be seen in the synopsis, into the text as well.
CommandDecl RecordDeclaration() {
  CommandDecl record;
  record.name = "record";
  record.synopsis =
      "usage: torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
      "                      [--count K] [--start T] [--every SECONDS]\n"
      "                      [--status B] [--file-type T] [--clips none|avi]\n"
      "                      [--text-samples N] [--partial [--partial-bytes P]]\n"
      "                      [--remove-every K] [--steps]\n"
      "       torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
      "                      --remove STAMP\n"
      "       torvane record --db-dir DIR --camera N [--sub S] [--audio] [--backup]\n"
      "                      --check\n";
  record.options = {
      {"--db-dir", 0, "DIR", "folder of the database files (it must exist)"},
      {"--code-page", 0, "CP",
       "the recorder's ANSI code page, in which the records name the clip folder: a Windows "
       "code page number (default TORVANE_CODE_PAGE, else 1252); Linux only"},
      {"--camera", 'c', "N", "camera or audio channel number 1-64 (Cam1.db is 1)"},
      {"--sub", 's', "S", "sub-index 0-99 of the clips (default 0)"},
      {"--audio", 0, "", "the audio database: AudN.db, or AudN.dstSS for sub-index SS from 1 on"},
      {"--backup", 0, "", "the backup database: BackupN.db, BackupAN.db, ..."},
      {"--count", 0, "K",
       "clips to append (default 1; with --steps the most clips in all, default no limit)"},
      {"--start", 0, "T",
       "the first clip's time: a 17-digit stamp yyyymmddhhmmssmmm or an ISO 8601 time such as "
       "2024-03-01T12:03:17 (default: --every after the newest clip, by the header's LatestStamp "
       "and the records' stamps, or the current time for a new database)"},
      {"--every", 0, "SECONDS",
       "time from one clip to the next, above 0, up to three decimals (default 60)"},
      {"--status", 0, "B", "status byte of the records 1-255 (default 1)"},
      {"--file-type", 0, "T", "file type byte 0-255 (0 = .avi, other = .m1v)"},
      {"--clips", 0, "none|avi",
       "avi: also write each clip file into DIR/CamN (AudN, BackupN, BackupAN): an AVI file with "
       "video, audio and a text stream, .m1v or .wav as the record names it (default none)"},
      {"--text-samples", 0, "N",
       "with --clips avi: samples of the AVI text stream 0-100000 (default 1)"},
      {"--partial", 0, "",
       "then write a partial record (the first 300 bytes of the next clip's record) and no header, "
       "as an append cut short"},
      {"--partial-bytes", 0, "P", "bytes of the partial record 1-351 (default 300)"},
      {"--remove-every", 0, "K",
       "after every K clips appended, remove the oldest clip of this run that is still live, as a "
       "recorder frees room (Status 0, LiveCount down; the clip file is kept)"},
      {"--steps", 0, "",
       "append in steps driven by standard input: each line holds the number of clips of one step "
       "(an empty line is 1); after each step one line \"appended A removed R\" (totals of the "
       "run) is written and flushed. Ends at the end of the input or once --count clips are "
       "appended"},
      {"--check", 0, "",
       "diagnose the database as torvane check does, and write its row: the header's fields, the "
       "records and one verdict, with check's exit status. Writes nothing"},
      {"--remove", 0, "STAMP",
       "mark the first live record of the sub-index with that stamp empty (Status 0) and lower "
       "LiveCount; the clip file is kept"}};
  record.about =
      "Writes a database file in DIR the way the recorder does: under the file's\n"
      "database lock, each clip's record first, then the header (RecordCount,\n"
      "LiveCount, Written, LatestStamp). The file is created when missing.\n";
  record.closing =
      "Each clip appended or removed takes the database lock once, for its record\n"
      "and then its header, so a reader may come in between any two clips. A write\n"
      "that fails (a full disk) is undone before the lock is given back: the file\n"
      "is cut back to its length before the clip and the clip file is removed. A\n"
      "run that appends first brings a header that a killed run left out of step\n"
      "with its records up to date, and without --start its clips follow the newest\n"
      "record.\n"
      "\n"
      "Exit status: 0 done (--check: as torvane check, consistent or empty), 1 the\n"
      "database could not be written (or holds no such clip to remove, or --check\n"
      "found it anything else), 2 a wrong argument or a missing folder.\n";
  return record;
}

// The help of --partial and --partial-bytes names this number in its text, so a change here has to
// be made there too.
constexpr uint32_t kDefaultPartialBytes = 300;
// Bounds --count, --remove-every and the size of a single step; the total of a --steps run without
// --count is not held to it.
constexpr int64_t kMaxCount = 1000000;
// The --count of --steps when none is given: the run ends with its input.
constexpr int64_t kNoLimit = INT64_MAX;

// Any mode but kRecorderMode names the backup files.
constexpr uint16_t kBackupMode = 0;

// One line of standard input, without its line end; false at the end of
// the input.
bool ReadInputLine(std::string* text) {
  text->clear();
  char chunk[256];
  // A chunk takes up to 255 characters, so a longer line comes in several turns and is joined here
  // until its line end or the end of the input.
  while (std::fgets(chunk, sizeof(chunk), stdin) != nullptr) {
    *text += chunk;
    if (!text->empty() && text->back() == '\n') break;
  }
  // Tested while the line end is still in place: an empty line holds "\n" here and counts as a
  // line, and no characters at all mean the input has ended. A last line without a line end is
  // still handed out.
  if (text->empty()) return false;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return true;
}

// Text without the blanks around it.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

enum class Action { kAppend, kRemove, kCheck };

// What the command line asks for.
struct RecordOptions {
  // Stays kAppend unless --remove or --check is given.
  Action action = Action::kAppend;
  std::string folder;             // --db-dir, absolute
  uint16_t mode = kRecorderMode;  // kBackupMode with --backup
  DatabaseFile file;              // the database written
  // The folder of its clip files in --db-dir: its stem ("Cam1", "BackupA3").
  std::string clip_folder;
  int sub_index = 0;
  bool audio = false;
  std::string remove_stamp;  // --remove
  // Appending.
  int64_t count = 1;
  // Tells a --start that was given from none; without it `start` has no meaning and
  // AppendRun::Prepare chooses the time.
  bool has_start = false;
  int64_t start = 0;  // milliseconds, see stamp.h
  // Milliseconds like `start`, so the default is 60 seconds.
  int64_t every = 60000;
  uint8_t status = 1;
  uint8_t file_type = 0;
  bool write_clips = false;
  int32_t text_samples = 1;
  bool partial = false;
  uint32_t partial_bytes = kDefaultPartialBytes;
  // 0 means that no clips are removed; the command line takes 1 or more, so a typed value cannot
  // be mistaken for it.
  int64_t remove_every = 0;
  bool steps = false;
};

const char kCommand[] = "record";

// The numbers of the command line.
int ParseNumbers(const CommandLine& line, RecordOptions* options) {
  std::string error;
  // The numbers are read into 64-bit locals and narrowed after their ranges have been checked, so
  // the casts below lose nothing: a status of at most 255 fits its byte.
  int64_t camera = 0;
  int64_t sub_index = 0;
  int64_t status = 0;
  int64_t file_type = 0;
  int64_t text_samples = 0;
  int64_t partial_bytes = 0;
  // Read before --count, whose default hangs on it: one clip for a plain run, no limit for a run
  // driven by its input.
  options->steps = line.Has("--steps");
  // The chain stops at the first number that is wrong, and `error` then holds the message for that
  // one. A partial record is held to one byte less than a whole record, so it cannot turn out
  // complete.
  if (!line.Integer("--camera", 1, kCameraCount, 1, &camera, &error) ||
      !line.Integer("--sub", 0, kSubIndexCount - 1, 0, &sub_index, &error) ||
      !line.Integer("--count", 0, kMaxCount, options->steps ? kNoLimit : 1, &options->count,
                    &error) ||
      !line.Integer("--status", 1, 255, 1, &status, &error) ||
      !line.Integer("--file-type", 0, 255, 0, &file_type, &error) ||
      !line.Integer("--text-samples", 0, kMaxTextSamples, 1, &text_samples, &error) ||
      !line.Integer("--partial-bytes", 1, dbfile::kRecordSize - 1, kDefaultPartialBytes,
                    &partial_bytes, &error) ||
      !line.Integer("--remove-every", 1, kMaxCount, 0, &options->remove_every, &error)) {
    return UsageError(kCommand, error);
  }
  options->sub_index = static_cast<int>(sub_index);
  options->status = static_cast<uint8_t>(status);
  options->file_type = static_cast<uint8_t>(file_type);
  options->text_samples = static_cast<int32_t>(text_samples);
  options->partial_bytes = static_cast<uint32_t>(partial_bytes);
  options->audio = line.Has("--audio");
  options->mode = line.Has("--backup") ? kBackupMode : kRecorderMode;
  // Needs the mode, the sub-index and the audio flag, so it comes after the lines that set them.
  options->file =
      DatabaseFileOf(options->mode, static_cast<int>(camera), options->sub_index, options->audio);
  options->clip_folder =
      dbfile::DatabaseStem(options->mode, options->audio, static_cast<int>(camera));
  if (line.Has("--clips")) {
    const std::string clips = line.Value("--clips");
    if (clips != "avi" && clips != "none") {
      return UsageError(kCommand, "--clips must be none or avi, not \"" + clips + "\"");
    }
    options->write_clips = clips == "avi";
  }
  // Looks at the outcome of --clips and not at its presence, so --clips none with --text-samples
  // is refused as well.
  if (line.Has("--text-samples") && !options->write_clips) {
    return UsageError(kCommand, "--text-samples needs --clips avi");
  }
  // Without the option the default of 60000 stays; 0.5 gives 500. Zero is refused because it would
  // give all clips of a run the same stamp, and with it the same clip file name.
  if (line.Has("--every") &&
      (!ParseSeconds(line.Value("--every"), &options->every) || options->every <= 0)) {
    return UsageError(kCommand,
                      "--every must be a number of seconds above 0 such as 60 or 0.5, not \"" +
                          line.Value("--every") + "\"");
  }
  options->has_start = line.Has("--start");
  if (options->has_start && !ReadTime(line, "--start", &options->start, &error)) {
    return UsageError(kCommand, error);
  }
  return -1;
}

// The action, and the options that only appending takes.
int ParseAction(const CommandLine& line, RecordOptions* options) {
  // Kept by hand: an option that has a meaning for appending alone must be added here, or --remove
  // and --check would accept it and do nothing with it. --sub, --audio and --backup are left out
  // because they select the database or the clips, which the other actions need too.
  static const char* const kAppendOptions[] = {
      "--count",        "--start",   "--every",         "--status",       "--file-type", "--clips",
      "--text-samples", "--partial", "--partial-bytes", "--remove-every", "--steps"};
  const bool removing = line.Has("--remove");
  const bool checking = line.Has("--check");
  if (removing && checking) return UsageError(kCommand, "--remove cannot be combined with --check");
  options->partial = line.Has("--partial");
  if (!removing && !checking) {
    // Checked for appending alone; with --remove or --check the loop below refuses --partial-bytes
    // whether or not --partial is there.
    if (line.Has("--partial-bytes") && !options->partial) {
      return UsageError(kCommand, "--partial-bytes needs --partial");
    }
    options->action = Action::kAppend;
    return -1;
  }
  const char* mode = removing ? "--remove" : "--check";
  for (const char* name : kAppendOptions) {
    if (line.Has(name)) {
      return UsageError(kCommand, std::string(mode) + " cannot be combined with " + name);
    }
  }
  options->action = removing ? Action::kRemove : Action::kCheck;
  options->remove_stamp = line.Value("--remove");
  if (removing && !clips::IsStampShaped(options->remove_stamp)) {
    return UsageError(
        kCommand, "--remove needs a 17-digit time stamp, not \"" + options->remove_stamp + "\"");
  }
  return -1;
}

// Reads the command line into `*options`. Answers -1 to go on, else the
// exit status to end with.
int ParseRecordOptions(const std::vector<std::string>& args, RecordOptions* options) {
  CommandLine line;
  // Exit statuses are 0 or more, which leaves -1 free to mean "go on". The same holds for
  // ParseNumbers, ParseAction, and the Prepare and RunSteps of AppendRun.
  int status = ParseOptions(RecordDeclaration(), args, &line);
  if (status >= 0) return status;
  if (!line.positional().empty()) {
    return UsageError(kCommand, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  if (!line.Has("--db-dir")) return UsageError(kCommand, "--db-dir is required");
  if (!line.Has("--camera")) return UsageError(kCommand, "--camera is required");
  if ((status = ParseNumbers(line, options)) >= 0) return status;
  if ((status = ParseAction(line, options)) >= 0) return status;

  // The file system is looked at after the arguments have passed, so a wrong option is reported
  // before a missing folder. Both end with the same exit status.
  const std::string folder = line.Value("--db-dir");
  if (folder.empty() || !IsDirectory(folder)) {
    ReportError(kCommand, "no such folder: " + folder);
    return kExitUsage;
  }
  // The records carry this path in their directory field, where a relative one would lose its
  // meaning as soon as the working folder changed.
  options->folder = AbsolutePath(folder);
  if (options->folder.empty()) {
    ReportError(kCommand, "cannot tell the full path of " + folder);
    return kExitUsage;
  }
  std::string error;
  // Must come before the first RecordPath call, which turns the folder into the code page chosen
  // here. A later switch would let the check below pass for one code page and the records be
  // written in another.
  if (line.Has("--code-page") && !UseCodePage(line.Value("--code-page"), &error)) {
    return UsageError(kCommand, error);
  }
  // The records name the folder in the code page, and so its clip folder
  // and database file, whose names are ASCII.
  if (RecordPath(options->folder).empty()) {
    ReportError(kCommand, RecordPathProblem(options->folder));
    return kExitUsage;
  }
  return -1;
}

// The check command's diagnosis of the database, with its exit status.
int CheckDatabase(const RecordOptions& options, const std::string& host_path) {
  // A missing file is told here and ends with status 1, before the diagnosis is started.
  if (!PathExists(host_path)) {
    ReportError(kCommand, "no database " + host_path);
    return kExitFailed;
  }
  CheckRequest request;
  request.folder = RecordPath(options.folder);
  if (request.folder.empty() || request.folder.back() != '\\') request.folder += '\\';
  request.origin = "--db-dir";
  request.mode = options.mode;
  request.camera = options.file.camera;
  request.audio = options.audio;
  request.sub_index = options.file.sub_index;
  return CheckDatabases(kCommand, request);
}

int RemoveClip(const RecordOptions& options, const std::string& host_path, Recorder& recorder) {
  bool found = false;
  std::string error;
  // Two outcomes are kept apart: a false answer is a failure described by `error`, while `found`
  // left false means the database was read but has no such live record. Both end with status 1.
  if (!recorder.Remove(options.remove_stamp, static_cast<uint8_t>(options.sub_index), &found,
                       &error)) {
    ReportError(kCommand, error);
    return kExitFailed;
  }
  if (!found) {
    ReportError(kCommand, "no live clip " + options.remove_stamp + " of sub-index " +
                              std::to_string(options.sub_index) + " in " + host_path);
    return kExitFailed;
  }
  std::printf("%s: removed clip %s\n", options.file.name.c_str(), options.remove_stamp.c_str());
  // Output is buffered, so a full disk may show up no earlier than the flush. The clip is already
  // removed by then; the failing status says that the message was lost, not that the removal was
  // undone.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ReportError(kCommand, "cannot write the output: " + LastErrorReason());
    return kExitFailed;
  }
  return kExitOk;
}

// One run of appends, with the removals of --remove-every.
class AppendRun {
 public:
  // Keeps references and copies nothing, so the options and the opened recorder must outlive the
  // run.
  AppendRun(const RecordOptions& options, Recorder& recorder)
      : options_(options), recorder_(recorder) {}

  // Meant for one call per object, since the counters, the stamps and the list of live clips are
  // not reset. Gives the exit status of the command.
  int Run();

 private:
  // Sets the clip folder and the first clip's time; -1 to go on.
  int Prepare();
  // Makes the record of clip `index` of the run and, with --clips avi, its
  // clip file, whose path goes to `*clip_path` ("" for none).
  bool MakeClip(int64_t index, dbfile::DBRecord* record, std::string* clip_path);
  // Appends one clip, then removes the oldest one when its turn has come.
  bool AppendOne();
  // Removes the oldest clip of this run that is still live.
  bool RemoveOldest();
  // False, having said so, when standard output could not be written.
  bool OutputWritten() const;
  // Answers -1 when the input or the count has come to its end and Run can go on to the summary,
  // else an exit status.
  int RunSteps();
  // The --partial record after the appends.
  bool AppendPartial(std::string* summary);
  // Reports error_ with the number of clips appended so far, and gives the exit status for it.
  int ReportFailure() const;

  const RecordOptions& options_;
  Recorder& recorder_;
  std::string clip_host_folder_;
  std::string clip_folder_;  // Windows form, as the records name it
  // Time of clip 0 in milliseconds; clip i falls at start_ + i * every. With a start at 12:00:00
  // and 60000 between clips, clip 3 falls at 12:03:00. MakeClip and RemoveOldest both rely on this
  // rule, so neither value may change once Prepare is done.
  int64_t start_ = 0;
  // Set by the step that fails and printed by Run, RunSteps or Prepare, so the helpers that answer
  // with a bool do not report it themselves.
  std::string error_;
  // The clips of this run still live, oldest first, as runs of clips that
  // stand in consecutive places: what --remove-every takes away. A run
  // grows by one with each append that no other writer came before, so
  // this stays small however many clips the run appends.
  struct LiveClips {
    int32_t first_place;  // of the run's oldest live clip
    int64_t first_clip;   // its number in this run, from 0
    int64_t count;
  };
  // Stays empty without --remove-every.
  std::deque<LiveClips> live_;
  // Also the number of the next clip, since clips are counted from 0.
  int64_t appended_ = 0;
  int64_t removed_ = 0;
  std::string first_;
  std::string last_;
};

int AppendRun::Prepare() {
  clip_host_folder_ = JoinPath(options_.folder, options_.clip_folder);
  clip_folder_ = RecordPath(clip_host_folder_);
  // The directory field takes one character less than its width. The test stands before the folder
  // is made and before Recover, so a path that is too long leaves no new clip folder behind.
  if (clip_folder_.size() >= dbfile::kRecordDirectoryWidth) {
    ReportError(kCommand, "the clip folder's path is longer than " +
                              std::to_string(dbfile::kRecordDirectoryWidth - 1) +
                              " characters: " + clip_folder_);
    return kExitUsage;
  }
  // Without --clips avi the folder is not made, and the records name one that need not exist.
  if (options_.write_clips && !MakeDirectory(clip_host_folder_)) {
    ReportError(kCommand, "cannot make the folder " + clip_host_folder_ + ": " + LastErrorReason());
    return kExitFailed;
  }
  // What a killed run left behind its records is counted first, so that
  // the clips follow the newest one and never take a stamp (and a clip
  // file) that a record has.
  std::string newest;
  if (!recorder_.Recover(&newest, &error_)) return ReportFailure();
  start_ = options_.start;
  int64_t newest_time = 0;
  // The clips go on one interval after the newest: 20240301120317000 with 60000 gives
  // 20240301120417000. When `newest` is no readable stamp, the branch below takes the current
  // time, cut to the whole second.
  if (!options_.has_start && clips::ParseStamp(newest, &newest_time)) {
    start_ = newest_time + options_.every;
  } else if (!options_.has_start) {
    LocalTime now = CurrentLocalTime();
    start_ =
        clips::StampMilliseconds(now.year, now.month, now.day, now.hour, now.minute, now.second, 0);
  }
  return -1;
}

bool AppendRun::MakeClip(int64_t index, dbfile::DBRecord* record, std::string* clip_path) {
  clip_path->clear();
  std::string stamp;
  // The time is worked out from the clip's number instead of being added up, so RemoveOldest can
  // build the same stamp again later. The message counts from 1, as a user would.
  if (!clips::FormatStamp(start_ + index * options_.every, &stamp)) {
    error_ = "clip " + std::to_string(index + 1) + " would fall beyond the year 9999";
    return false;
  }
  record->status = options_.status;
  record->stamp = stamp;
  record->directory = clip_folder_;
  record->file_type = options_.file_type;
  record->sub_index = static_cast<uint8_t>(options_.sub_index);
  // Stays 0 when no clip file is written; otherwise the real size is set at the end.
  record->file_size = 0;
  if (!options_.write_clips) return true;
  std::vector<uint8_t> bytes;
  // The audio flag is asked first, so with --audio the file type byte still goes into the record
  // but has no say in the contents of the clip.
  if (options_.audio) {
    bytes = BuildWaveClip();
  } else if (options_.file_type != 0) {
    bytes = BuildMpegClip();
  } else {
    bytes = BuildAviClip(options_.text_samples, options_.clip_folder + " " + stamp);
  }
  const std::string path =
      JoinPath(clip_host_folder_,
               dbfile::ClipFileName(stamp, options_.sub_index, options_.audio, options_.file_type));
  // The clip file is written before its record, so a reader that finds the record finds the file
  // too. The path is handed out after the write has succeeded, which is how the callers know that
  // there is a file to remove if the record then fails.
  if (!WriteWholeFile(path, bytes)) {
    error_ = "cannot write " + path + ": " + LastErrorReason();
    return false;
  }
  *clip_path = path;
  record->file_size = static_cast<uint32_t>(bytes.size());
  return true;
}

bool AppendRun::AppendOne() {
  dbfile::DBRecord record;
  std::string clip_path;
  int32_t index = 0;
  if (!MakeClip(appended_, &record, &clip_path)) return false;
  // The counters and stamps below change after this has succeeded, so a failed append leaves the
  // totals as they were and the failure message gives the right number.
  if (!recorder_.Append(record, &index, &error_)) {
    // The record is gone again; a clip file without one goes as well.
    if (!clip_path.empty() && !RemoveFile(clip_path)) {
      error_ += "; cannot remove " + clip_path + ": " + LastErrorReason();
    }
    return false;
  }
  if (appended_ == 0) first_ = record.stamp;
  last_ = record.stamp;
  ++appended_;
  if (options_.remove_every == 0) return true;
  const int64_t clip = appended_ - 1;
  // A run grows when both the place and the clip number follow on, because RemoveOldest moves the
  // two together. Say clips 0 and 1 stand in places 10 and 11 and another writer takes 12: clip 2
  // lands in 13, 10 + 2 is not 13, and a new run {13, 2, 1} begins.
  if (!live_.empty() && live_.back().first_place + live_.back().count == index &&
      live_.back().first_clip + live_.back().count == clip) {
    ++live_.back().count;
  } else {
    live_.push_back({index, clip, 1});
  }
  // With --remove-every 3 a clip is removed after the 3rd, 6th and 9th append, so the number of
  // live clips still grows by two in each round.
  if (appended_ % options_.remove_every != 0) return true;
  return RemoveOldest();
}

bool AppendRun::RemoveOldest() {
  // A clip that another writer has removed already is passed over.
  while (!live_.empty()) {
    LiveClips& oldest = live_.front();
    // Place and stamp are taken before the run is shortened: pop_front below ends the life of
    // `oldest`, and the increments already point at the next clip.
    const int32_t place = oldest.first_place;
    std::string stamp;
    // The answer is not looked at because the same time was turned into a stamp when the clip was
    // appended.
    clips::FormatStamp(start_ + oldest.first_clip * options_.every, &stamp);
    ++oldest.first_place;
    ++oldest.first_clip;
    // The clip leaves the list before the recorder is asked, so one that turns out to be gone is
    // not tried again, and the loop moves on to the next. An empty list ends the loop without a
    // removal and is no error.
    if (--oldest.count == 0) live_.pop_front();
    bool found = false;
    if (!recorder_.RemoveAt(place, stamp, static_cast<uint8_t>(options_.sub_index), &found,
                            &error_)) {
      return false;
    }
    if (found) {
      ++removed_;
      break;
    }
  }
  return true;
}

int AppendRun::RunSteps() {
  std::string input;
  while (appended_ < options_.count && ReadInputLine(&input)) {
    std::string text = Trimmed(input);
    // An empty line leaves this at 1. A 0 is accepted too: it appends nothing but is still
    // answered with a line of totals.
    int64_t step = 1;
    if (!text.empty() && (!ParseDecimal(text, &step) || step < 0 || step > kMaxCount)) {
      ReportError(kCommand, "a step must be a number of clips 0-" + std::to_string(kMaxCount) +
                                ", not \"" + text + "\" (" + std::to_string(appended_) +
                                " clips appended)");
      return kExitUsage;
    }
    // The count cuts the last step short: with 3 clips left a step of 5 appends 3, writes its line
    // and ends the run.
    for (int64_t i = 0; i < step && appended_ < options_.count; ++i) {
      if (!AppendOne()) return ReportFailure();
    }
    std::printf("appended %lld removed %lld\n", static_cast<long long>(appended_),
                static_cast<long long>(removed_));
    // The flush inside matters when a program drives the run through pipes: it waits for this line
    // before it sends the next step, and with the line held in the buffer both sides would wait
    // for each other.
    if (!OutputWritten()) return kExitFailed;
  }
  return -1;
}

bool AppendRun::OutputWritten() const {
  // The flush shows what is failing now, ferror what failed in an earlier write, as the stream
  // keeps its error mark.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  ReportError(kCommand, "cannot write the output: " + LastErrorReason() + " (" +
                            std::to_string(appended_) + " clips appended)");
  return false;
}

bool AppendRun::AppendPartial(std::string* summary) {
  dbfile::DBRecord record;
  std::string clip_path;
  // Takes the number of the next clip but does not raise appended_, so the partial record is named
  // in the summary and not counted as a clip. With --clips avi its clip file is written whole.
  if (!MakeClip(appended_, &record, &clip_path)) return false;
  if (!recorder_.AppendPartial(record, options_.partial_bytes, &error_)) {
    if (!clip_path.empty()) RemoveFile(clip_path);
    return false;
  }
  *summary += ", then " + std::to_string(options_.partial_bytes) + " bytes of the record of " +
              record.stamp;
  return true;
}

int AppendRun::ReportFailure() const {
  // A run without a limit leaves out the "of" part, which would otherwise show the largest 64-bit
  // number; with --count 10 the message ends in "(3 of 10 clips appended)".
  const std::string of = options_.count == kNoLimit ? "" : " of " + std::to_string(options_.count);
  ReportError(kCommand, error_ + " (" + std::to_string(appended_) + of + " clips appended)");
  return kExitFailed;
}

int AppendRun::Run() {
  int status = Prepare();
  if (status >= 0) return status;
  if (options_.steps) {
    if ((status = RunSteps()) >= 0) return status;
  } else {
    // Shown for a plain run alone, as a --steps run reports after each step. Finish is called on
    // both ways out, before the failure or the summary is written.
    Progress progress("torvane record", "clips");
    while (appended_ < options_.count) {
      if (!AppendOne()) {
        progress.Finish();
        return ReportFailure();
      }
      progress.Add(1);
    }
    progress.Finish();
  }
  std::string summary = options_.file.name + ": " + std::to_string(appended_) + " clip" +
                        (appended_ == 1 ? "" : "s") + " appended";
  // With --count 0 there is no first or last stamp, so the range is left out. A usual line reads
  // "Cam1.db: 3 clips appended (FIRST to LAST)".
  if (appended_ > 0) summary += " (" + first_ + " to " + last_ + ")";
  if (options_.remove_every != 0) summary += ", " + std::to_string(removed_) + " removed";
  // Comes after the appends, so the cut record stands behind the whole ones. If it fails, the
  // error takes the place of the summary, though the clips appended before it stay.
  if (options_.partial && !AppendPartial(&summary)) {
    ReportError(kCommand, error_);
    return kExitFailed;
  }
  std::printf("%s\n", summary.c_str());
  return OutputWritten() ? kExitOk : kExitFailed;
}

}  // namespace

int RunRecordCommand(const std::vector<std::string>& args) {
  RecordOptions options;
  const int status = ParseRecordOptions(args, &options);
  if (status >= 0) return status;
  const std::string host_path = JoinPath(options.folder, options.file.name);
  // --check leaves before a Recorder is made, so the database is not opened for writing on its
  // account.
  if (options.action == Action::kCheck) return CheckDatabase(options, host_path);
  // The recorder is given the database's path twice, as this system names it and in the form the
  // records use, together with the name of the lock.
  Recorder recorder(platform::Platform::Default(), host_path, RecordPath(host_path),
                    options.file.lock_name);
  std::string error;
  if (!recorder.Open(&error)) {
    ReportError(kCommand, error);
    return kExitFailed;
  }
  if (options.action == Action::kRemove) return RemoveClip(options, host_path, recorder);
  // The temporary lives until Run has returned, and `options` and `recorder` live longer still, as
  // its references need.
  return AppendRun(options, recorder).Run();
}

}  // namespace torvane::tool
