// The 17-digit time stamp, clip file names and the clip time they carry.
#ifndef TORVANE_CLIPS_TIME_STAMP_H_
#define TORVANE_CLIPS_TIME_STAMP_H_

#include <string>

#include "clips/stamp.h"
#include "dbfile/db_names.h"
#include "platform/platform.h"

namespace torvane::clips {

// Calendar fields read from a clip file name, in the platform's SYSTEMTIME
// layout; day of week and millisecond are always 0.
using ClipTime = platform::SystemTime;

// The stamp that stands for no time.
using dbfile::kEmptyTimeStamp;

// The clip time of a clip file path: its last 26 characters, lower-cased,
// scanned as "qzdst..." or "event..." names. Fields the scan does not reach
// stay 0, so a name that matches neither pattern gives an all-zero time.
ClipTime ParseClipTime(const std::string& path);

// The stamp one second after `stamp`, calendar carries included, with the
// same three millisecond digits. Each field is read like atoi from its fixed
// place (missing characters read as 0). A stamp whose fields form no date
// the platform's conversions accept is answered unchanged.
std::string NextSecondStamp(platform::Platform& platform, const std::string& stamp);

}  // namespace torvane::clips

#endif  // TORVANE_CLIPS_TIME_STAMP_H_
