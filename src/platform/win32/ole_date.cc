// OLE automation dates: SystemTimeToVariantTime and VariantTimeToSystemTime.
#include "platform/win32/internal.h"

#include <oleauto.h>

namespace torvane::platform::win32 {
namespace {

// Field-by-field copies, as the two structs are separate types. No range is checked here; a date
// such as month 13 is left for the OLE call to judge.
SYSTEMTIME ToWindows(const SystemTime& time) {
  SYSTEMTIME windows;
  windows.wYear = time.year;
  windows.wMonth = time.month;
  windows.wDayOfWeek = time.day_of_week;
  windows.wDay = time.day;
  windows.wHour = time.hour;
  windows.wMinute = time.minute;
  windows.wSecond = time.second;
  windows.wMilliseconds = time.millisecond;
  return windows;
}

SystemTime FromWindows(const SYSTEMTIME& windows) {
  SystemTime time;
  time.year = windows.wYear;
  time.month = windows.wMonth;
  time.day_of_week = windows.wDayOfWeek;
  time.day = windows.wDay;
  time.hour = windows.wHour;
  time.minute = windows.wMinute;
  time.second = windows.wSecond;
  time.millisecond = windows.wMilliseconds;
  return time;
}

}  // namespace

// An OLE date counts days from 30 December 1899, the time of day being the fraction: 2.25 is 1
// January 1900, 06:00.
bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) {
  SYSTEMTIME windows = ToWindows(time);
  double value = 0;
  // Through a local, so that a refused input leaves the output untouched.
  if (!::SystemTimeToVariantTime(&windows, &value)) return false;
  *variant_time = value;
  return true;
}

bool VariantTimeToSystemTime(double variant_time, SystemTime* time) {
  SYSTEMTIME windows = {};
  // The result lands in a local first, so a refused date returns before *time is written and the
  // caller's value stays.
  if (!::VariantTimeToSystemTime(variant_time, &windows)) return false;
  *time = FromWindows(windows);
  return true;
}

}  // namespace torvane::platform::win32
