// One use of the library, from a load to the last table read, with the
// extension's lock held: queries on other connections or threads wait for
// it. The extension has a library state of its own, started for the first
// query and kept for the next ones of the same folder and database mode; a
// query of another folder or mode stops it and starts a new one, as a
// library state binds each camera to the folder and mode of its first load.
// Every load reads its database again, so each query sees the recording as
// it is then. What a query reads is copied out before the session ends
// (slot_rows.h), so no cursor ever reads tables that a later load replaced.
#ifndef TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_
#define TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "library/handed_out_tables.h"
#include "query_arguments.h"

namespace torvane::sqlite {

// The extension's lock, for the uses of the library's code that need no
// library state (the diagnosis of torvane_databases).
std::unique_lock<std::mutex> LockLibrary();

// The sub-indices whose audio database file of channel `camera` (1-64) is
// in `folder` (Windows form, ending in a backslash) for `mode`: one look at
// the folder for the channel's files, then one for each of them.
std::vector<int> AudioSubIndicesPresent(const std::string& folder, uint16_t mode, int camera);

class LibrarySession {
 public:
  // Takes the lock and, unless the state reads the query's folder in its
  // database mode with its read-only switch already, starts a new one for
  // them; error() says when it could not.
  explicit LibrarySession(const QueryArguments& arguments);
  ~LibrarySession() = default;
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  const std::string& error() const { return error_; }

  // Whether the database file of (camera 1-64, sub-index, audio) is there.
  bool DatabaseExists(int camera, int sub_index, bool audio) const;
  // AudioSubIndicesPresent in the query's folder and mode.
  std::vector<int> AudioSubIndices(int camera) const {
    return AudioSubIndicesPresent(arguments_.folder, arguments_.mode, camera);
  }
  // The sub-indices of the live records of a camera's video database, as
  // the check code reads them (or a superset of them, kept from the last
  // reading of a file that has not grown); empty when it holds none or is
  // damaged (a load then tells why).
  std::vector<int> VideoSubIndices(int camera) const;

  // Whether the clip-name table of the slot, as its last load of the same
  // unchanged file with `clips` clips left it, was in stamp order; none when
  // not known. RememberNameOrder keeps it for the file as it is now.
  std::optional<bool> KnownNameOrder(int camera, int sub_index, bool audio, int32_t clips) const;
  void RememberNameOrder(int camera, int sub_index, bool audio, int32_t clips, bool in_order);

  enum class Load { kLoaded, kNoDatabase, kFailed };
  // Loads the slot through the exports and sets `*tables` to what it hands
  // out: LoadDB after ReLoadDB for a video slot (after RemoveDBArray of its
  // tables for an audio slot, which ReLoadDB does not mark), or
  // LoadDBNoReLoad for a refresh. kFailed with `*error`
  // naming the file and the reason when the load could not deliver what the
  // file holds, as list reports it.
  Load LoadSlot(int camera, int sub_index, bool audio, tool::HandedOutTables* tables,
                std::string* error);

 private:
  std::string FilePath(int camera, int sub_index, bool audio) const;
  // The slot and load that a remembered order is of.
  std::string SlotKey(int camera, int sub_index, bool audio) const;

  std::unique_lock<std::mutex> lock_;
  QueryArguments arguments_;
  tool::AviLibraryScope avi_library_;
  std::string error_;
};

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_LIBRARY_SESSION_H_
