#include "config/locations.h"

#include "config/configuration.h"

namespace torvane::config {

namespace {

constexpr char kBackslash = '\\';

// The text after the last backslash, or all of it when there is none.
std::string FileNamePart(const std::string& path) {
  const std::string::size_type last = path.rfind(kBackslash);
  return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace

Locations::Locations(platform::Platform& platform) : platform_(platform) {}

std::string Locations::GetProgramDirectory() {
  if (!program_directory_.empty()) return program_directory_;
  const std::string executable = platform_.ExecutablePath();
  const std::string::size_type last = executable.rfind(kBackslash);
  // Without a backslash nothing is kept, so the next call asks again.
  if (last != std::string::npos) program_directory_ = executable.substr(0, last + 1);
  return program_directory_;
}

std::string Locations::GetDatabaseDirectory(uint16_t mode) {
  if (mode == kBesideProgramMode) return GetProgramDirectory();
  std::string directory = database_directory_override_.has_value()
                              ? *database_directory_override_
                              : ReadDatabaseDirectorySetting(platform_);
  if (directory.empty()) return GetProgramDirectory();
  if (directory.back() != kBackslash) directory += kBackslash;
  return directory;
}

void Locations::DetectRemoteProgram() {
  const std::string directory = GetProgramDirectory();
  remote_ = directory.size() >= 2 && directory[0] == kBackslash && directory[1] == kBackslash;
  if (!remote_) {
    server_name_.clear();
    return;
  }
  const std::string::size_type end = directory.find(kBackslash, 2);
  server_name_ = directory.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

std::string Locations::ResolveRecordingPath(const std::string& path, uint16_t mode) {
  if (mode == kBesideProgramMode) {
    // A backup copied beside the program: the clip itself, then beside the
    // program, then in its two folders below the program.
    if (platform_.FindFirstExists(path)) return path;
    const std::string program_directory = GetProgramDirectory();
    const std::string file_name = FileNamePart(path);
    std::string candidate = program_directory + file_name;
    if (platform_.FindFirstExists(candidate)) return candidate;

    const std::string::size_type file_start = path.rfind(kBackslash);
    if (file_start == std::string::npos) return std::string();
    const std::string folders = path.substr(0, file_start);
    const std::string::size_type parent_start = folders.rfind(kBackslash);
    if (parent_start == std::string::npos) return std::string();
    const std::string parent = folders.substr(parent_start + 1);
    const std::string above = folders.substr(0, parent_start);
    // With a single folder above the file, what is left (the drive) stands
    // for the grandparent; with none, there is no such candidate.
    const std::string grandparent = FileNamePart(above);
    if (parent.empty() || grandparent.empty()) return std::string();
    candidate = program_directory + grandparent + kBackslash + parent + kBackslash + file_name;
    if (platform_.FindFirstExists(candidate)) return candidate;
    return std::string();
  }

  if (!remote_) return path;

  // Run from a share of the recorder: try the path on that machine's shares,
  // first a share named after the drive letter ("D:\Rec\x" as "D\Rec\x"),
  // then after each folder in turn, last the file at the top of the server.
  std::string rest = path;
  if (rest.size() >= 2) rest.erase(1, 1);
  std::string candidate;
  bool found = false;
  std::string::size_type cut = std::string::npos;
  do {
    candidate = "//" + server_name_ + kBackslash + rest;
    found = platform_.FindFirstExists(candidate);
    cut = rest.find(kBackslash);
    if (cut != std::string::npos) rest.erase(0, cut + 1);
  } while (!found && cut != std::string::npos && cut > 0);
  return found ? candidate : std::string();
}

}  // namespace torvane::config
