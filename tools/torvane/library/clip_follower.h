// Follows the clips that the library's refresh load hands out for a set of
// video databases: each look refreshes only the databases that changed,
// once per change, and tells each clip that a refresh hands out anew or no
// longer. What it keeps between looks is the library's own tables: the
// clips of a database are copied only while it is refreshed.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_FOLLOWER_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_FOLLOWER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_watch.h"
#include "library/clip_copy.h"
#include "library/database_changes.h"

namespace torvane::tool {

// One followed slot: the camera's database and the sub-index loaded of it.
struct FollowedDatabase {
  int32_t camera = 1;  // 1-64, as on the recorder
  int32_t sub_index = 0;
};

enum class ClipChange {
  kPresent,   // there at the first look
  kAppeared,  // handed out now, not by the refresh before
  kRemoved,   // handed out before, not now: marked empty, pruned, or its database gone
};

// Told each change (the clip's texts last until it returns); answers false to end the look (nobody
// listens any more).
using ClipChangeSink = std::function<bool(ClipChange, const FollowedDatabase&, const ClipView&)>;

class ClipFollower {
 public:
  struct Counts {
    int64_t looks = 0;
    int64_t loads = 0;          // refresh loads made
    uint64_t bytes_loaded = 0;  // the sizes of the files they read
  };

  // Database i of `databases` is the file i of `changes`. `command` names
  // the command in messages.
  ClipFollower(DatabaseChanges* changes, std::vector<FollowedDatabase> databases,
               std::string command);
  ClipFollower(const ClipFollower&) = delete;
  ClipFollower& operator=(const ClipFollower&) = delete;
  ~ClipFollower();

  // Looks at the files after the write events `seen` (see
  // DatabaseChanges::Look), refreshes each changed database, and tells
  // `sink` what the refreshes hand out anew or no longer: every clip as
  // present at the first look. A database whose file is gone has each of
  // its clips removed, with one line on standard error, and each appears
  // again when it comes back. False when the sink answered false.
  bool Look(const WrittenFiles& seen, FolderEvents* events, const ClipChangeSink& sink);

  const Counts& counts() const { return counts_; }
  // The indices of the databases refreshed by the last look.
  const std::vector<size_t>& last_loaded() const { return last_loaded_; }

 private:
  bool Refresh(size_t index, bool first, const ClipChangeSink& sink);
  bool Gone(size_t index, const ClipChangeSink& sink);

  DatabaseChanges* changes_;
  std::vector<FollowedDatabase> databases_;
  std::string command_;
  // True while nothing of the database is shown: before it was first
  // there, and after it went.
  std::vector<bool> gone_;
  // The clips last shown of a database whose refresh failed, until one
  // succeeds.
  std::vector<std::unique_ptr<ClipCopy>> held_;
  Counts counts_;
  std::vector<size_t> last_loaded_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_FOLLOWER_H_
