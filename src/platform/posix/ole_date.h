// OLE automation dates: days since 30 December 1899 as a double, the time of
// day as the fraction (counted forward from the start of the day for
// negative values), with the ranges and rounding of the Windows conversions.
#ifndef TORVANE_PLATFORM_POSIX_OLE_DATE_H_
#define TORVANE_PLATFORM_POSIX_OLE_DATE_H_

#include "platform/platform.h"

namespace torvane::platform {

bool OleSystemTimeToVariantTime(const SystemTime& time, double* variant_time);
bool OleVariantTimeToSystemTime(double variant_time, SystemTime* time);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_OLE_DATE_H_
