// The database lock: the system-wide named mutex that the recorder and this
// library take around every read or change of one database file.
#ifndef TORVANE_DBFILE_DB_LOCK_H_
#define TORVANE_DBFILE_DB_LOCK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dbfile/db_names.h"
#include "platform/platform.h"

namespace torvane::dbfile {

class DBLock {
 public:
  // Creates the mutex of that name, not owned, or opens the recorder's. Null
  // when the system refuses both.
  static std::unique_ptr<DBLock> Create(platform::Platform& platform, const std::string& name);

  DBLock(const DBLock&) = delete;
  DBLock& operator=(const DBLock&) = delete;
  virtual ~DBLock() = default;  // closes the handle; does not release ownership

  // True when the calling thread now owns the mutex, exactly one level more
  // than before. A holder that ended without releasing is taken over.
  bool Lock(uint32_t timeout_ms);
  // Releases one level of ownership; false, without effect, for a non-owner.
  bool Unlock();
  // The counting-lock form: does nothing, always true.
  bool Unlock(int32_t count, int32_t* previous_count);

 private:
  explicit DBLock(std::unique_ptr<platform::NamedMutex> mutex);
  std::unique_ptr<platform::NamedMutex> mutex_;
};

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_LOCK_H_
