// The names the recorder gives its files and locks, which the library looks
// for and the tool writes: the database files of a camera or an audio
// channel in each database mode, the clip file that a record names, the
// database locks, and the stamp that stands for no time.
#ifndef TORVANE_DBFILE_DB_NAMES_H_
#define TORVANE_DBFILE_DB_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::dbfile {

// --- Database files.

// The database mode that names the recorder's own files; every other mode
// names their backup copies.
inline constexpr uint16_t kRecorderMode = 1;

// The recording's cameras (numbers 1-64, Cam1.db to Cam64.db; indices 0-63
// at the exports) and the sub-indices of each camera's streams (0-99).
inline constexpr int kCameraCount = 64;
inline constexpr int kSubIndexCount = 100;

// The stem of the database files of camera or audio channel `number` (1-64)
// in `mode`: "Cam3", "Aud3", "Backup3", "BackupA3".
std::string DatabaseStem(uint16_t mode, bool audio, int number);
// The database file of (number, sub-index): the stem and ".db" ("Cam3.db",
// "BackupA3.db"), or for the audio of a sub-index other than 0 the stem,
// ".dst" and the sub-index in two digits ("Aud3.dst05"). Every sub-index of
// a camera shares its video file.
std::string DatabaseFileName(uint16_t mode, bool audio, int number, int sub_index);

// --- Clip files: a prefix, the record's stamp and an extension, in the
// record's directory.

inline constexpr std::string_view kFirstStreamPrefix = "Event";  // sub-index 0
inline constexpr std::string_view kOtherStreamPrefix = "QzDST";  // every other sub-index
inline constexpr std::string_view kAudioExtension = ".wav";
inline constexpr std::string_view kAviExtension = ".avi";  // video, FileType 0
inline constexpr std::string_view kM1vExtension = ".m1v";  // video, any other FileType
inline constexpr size_t kClipPrefixLength = 5;
inline constexpr size_t kClipExtensionLength = 4;
static_assert(kFirstStreamPrefix.size() == kClipPrefixLength &&
              kOtherStreamPrefix.size() == kClipPrefixLength);
static_assert(kAudioExtension.size() == kClipExtensionLength &&
              kAviExtension.size() == kClipExtensionLength &&
              kM1vExtension.size() == kClipExtensionLength);

constexpr std::string_view ClipPrefix(int sub_index) {
  return sub_index == 0 ? kFirstStreamPrefix : kOtherStreamPrefix;
}
// `audio`: a clip of an audio database, whose FileType does not count.
constexpr std::string_view ClipExtension(bool audio, uint8_t file_type) {
  return audio ? kAudioExtension : file_type == 0 ? kAviExtension : kM1vExtension;
}
// "Event20240301120000000.avi", "QzDST20240301120000000.wav", ...
std::string ClipFileName(std::string_view stamp, int sub_index, bool audio, uint8_t file_type);

// --- Database locks: one per camera for its video files, one per channel
// for its audio files, whatever the mode and the sub-index.

// The location every database lock of this machine's files names.
inline constexpr char kLocalLocation[] = "local";

// "BrelvanorUpdateDatabaseHeaderByQev %i %s" of the number and the location.
std::string VideoLockName(uint16_t number, const std::string& location);
// "BrelvanorUpdateAudioDatabaseHeaderByQev %i %s" of the number and the location.
std::string AudioLockName(uint16_t number, const std::string& location);
// The lock of the audio or the video database files of `number`.
std::string DatabaseLockName(bool audio, uint16_t number, const std::string& location);

// --- Stamps.

// The stamp that stands for no time.
inline constexpr char kEmptyTimeStamp[] = "00000000000000000";

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_NAMES_H_
