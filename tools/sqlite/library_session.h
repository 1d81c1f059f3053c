// One use of the library, from its start to the last table read: the
// extension's lock held, a library state of its own started for the query
// and stopped at the end, so that every query sees the recording as it is
// then, in the folder and mode it names, whatever another query asked
// before. Queries on other connections or threads wait for the lock; what a
// query reads is copied out before the session ends (slot_rows.h), so no
// cursor ever reads tables that a later load replaced.
#ifndef TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_
#define TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_

#include <mutex>
#include <string>
#include <vector>

#include "handed_out_tables.h"
#include "host.h"
#include "query_arguments.h"

namespace torvane::sqlite {

// The extension's lock, for the uses of the library's code that need no
// library state (the diagnosis of torvane_databases).
std::unique_lock<std::mutex> LockLibrary();

class LibrarySession {
 public:
  // Takes the lock and starts the state with the read-only switch on, the
  // query's folder and its database mode; error() says when it could not.
  explicit LibrarySession(const QueryArguments& arguments);
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  const std::string& error() const { return error_; }

  // Whether the database file of (camera 1-64, sub-index, audio) is there.
  bool DatabaseExists(int camera, int sub_index, bool audio) const;
  // The sub-indices of the live records of a camera's video database, as
  // the diagnosis of check reads them; empty when it holds none or is
  // damaged (a load then tells why).
  std::vector<int> VideoSubIndices(int camera) const;

  enum class Load { kLoaded, kNoDatabase, kFailed };
  // Loads the slot through the exports (LoadDB, or LoadDBNoReLoad for a
  // refresh) and sets `*tables` to what it hands out. kFailed with `*error`
  // naming the file and the reason when the load could not deliver what the
  // file holds, as list reports it.
  Load LoadSlot(int camera, int sub_index, bool audio, tool::HandedOutTables* tables,
                std::string* error);

 private:
  std::string FilePath(int camera, int sub_index, bool audio) const;

  std::unique_lock<std::mutex> lock_;
  QueryArguments arguments_;
  tool::AviLibraryScope avi_library_;
  bool started_ = false;
  std::string error_;
};

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_
