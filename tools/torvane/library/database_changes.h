// Which of a folder's database files a writer has changed since they were
// last looked at, each change told once, without counting what a reader
// does to a file (its own loads included).
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHANGES_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHANGES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_watch.h"

namespace torvane::tool {

class DatabaseChanges {
 public:
  struct File {
    std::string name;       // "Cam1.db"
    std::string lock_name;  // its database lock; "" for none
  };

  // `host_folder` holds the files on this host ("" when it has no host
  // form: every file then counts as changed at every look);
  // `windows_folder` is the library's form of it, for a file whose name is
  // spelt in another case.
  DatabaseChanges(std::string host_folder, std::string windows_folder, std::vector<File> files);
  DatabaseChanges(const DatabaseChanges&) = delete;
  DatabaseChanges& operator=(const DatabaseChanges&) = delete;
  ~DatabaseChanges();

  // The indices of the files changed since the previous look (every file
  // at the first), after the write events `seen`. Each changed file is
  // looked at again under its database lock, so that what is seen is never
  // half of a writer's change; `events` is then drained of that file's
  // events, which the look has seen. A file changes with its size, the
  // time of its last write, its identity, and with a write event named
  // after that look. A file that no event has named (a file system that
  // sends none) counts as changed once more when its last write fell into
  // the very tick of the file system's clock in which it was looked at.
  std::vector<size_t> Look(const WrittenFiles& seen, FolderEvents* events);

  size_t size() const { return files_.size(); }
  const File& file(size_t index) const { return files_[index]; }
  // What the last look saw of the file (exists true when the host folder is
  // not known).
  const FileMark& mark(size_t index) const { return state_[index].mark; }
  // The host path of the file, or the file name where the folder has none.
  std::string PathOf(size_t index) const;

 private:
  struct State {
    FileMark mark;
    int64_t looked_ns = 0;  // the file system's clock when `mark` was taken
    bool named_by_events = false;
    bool looked = false;
  };
  class Locks;

  bool Unsettled(const State& state) const;
  void LookAgainLocked(size_t index, FolderEvents* events, WrittenFiles* late);

  std::string host_folder_;
  std::string windows_folder_;
  std::vector<File> files_;
  std::vector<State> state_;
  std::unique_ptr<Locks> locks_;
  // Events taken while another file was looked at again.
  WrittenFiles pending_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_CHANGES_H_
