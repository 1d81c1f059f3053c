#include "clips/time_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace torvane::clips {
namespace {

std::string Next(const std::string& stamp) {
  return NextSecondStamp(platform::Platform::Default(), stamp);
}

std::string FormatClipTime(const ClipTime& t) {
  return FormatTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

TEST(FormatTimeStampTest, PadsEveryFieldToItsWidth) {
  EXPECT_EQ(FormatTimeStamp(2015, 3, 2, 9, 5, 7, 45), "20150302090507045");
  EXPECT_EQ(FormatTimeStamp(5, 12, 31, 23, 59, 59, 999), "00051231235959999");
  EXPECT_EQ(FormatTimeStamp(0, 0, 0, 0, 0, 0, 0), kEmptyTimeStamp);
  // Out-of-range fields widen the text rather than being cut.
  EXPECT_EQ(FormatTimeStamp(12345, 100, 1, 1, 1, 1, 1000), "12345100010101011000");
}

struct NextCase {
  const char* name;
  const char* stamp;
  const char* next;
};

TEST(NextSecondStampTest, CarriesThroughTheCalendar) {
  const NextCase kCases[] = {
      {"within a minute", "20150302143005250", "20150302143006250"},
      {"minute end", "20150302143059250", "20150302143100250"},
      {"hour end", "20150302145959000", "20150302150000000"},
      {"day end", "20150302235959001", "20150303000000001"},
      {"end of a 30-day month", "20150430235959999", "20150501000000999"},
      {"end of a 31-day month", "20150131235959000", "20150201000000000"},
      {"year end, milliseconds kept", "20151231235959500", "20160101000000500"},
      {"28 February, leap year", "20160228235959000", "20160229000000000"},
      {"29 February, leap year", "20160229235959000", "20160301000000000"},
      {"28 February, common year", "20150228235959000", "20150301000000000"},
      {"28 February 1900, no leap day", "19000228235959000", "19000301000000000"},
      {"28 February 2000, a leap day", "20000228235959000", "20000229000000000"},
      {"28 February 2100, no leap day", "21000228235959000", "21000301000000000"},
      {"the last year", "99981231235959123", "99990101000000123"},
      {"day zero", "18991230000000000", "18991230000001000"},
      // Before 30 December 1899 the second still goes forward.
      {"the day before day zero", "18991229060000000", "18991229060001000"},
      {"into day zero", "18991229235959000", "18991230000000000"},
      {"a leap day long ago", "16000228235959000", "16000229000000000"},
      {"no leap day long ago", "17000228235959000", "17000301000000000"},
      {"year end long ago", "10001231235959042", "10010101000000042"},
      {"the first day", "01000101235959000", "01000102000000000"},
  };
  for (const NextCase& c : kCases) EXPECT_EQ(Next(c.stamp), c.next) << c.name;
}

// 23:59:59 on every day before 1900, from the first year the conversion
// accepts, moves on to the next day's midnight. Before 30 December 1899 the
// time of day counts forward from a negative day number; one second added
// there as a fraction of a day falls back to the previous midnight on some
// days (17 July 464, 13 April 1810, 26 July 1877, 27 October and 28 December
// 1899), and on many more when the sum is kept in wider registers.
TEST(NextSecondStampTest, EveryDayEndBefore1900MovesToTheNextMidnight) {
  const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int wrong = 0;
  for (int year = 100; year <= 1899; ++year) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      int last_day = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= last_day; ++day) {
        bool month_end = day == last_day;
        int next_month = month_end ? month % 12 + 1 : month;
        int next_year = month_end && month == 12 ? year + 1 : year;
        std::string next = Next(FormatTimeStamp(year, month, day, 23, 59, 59, 250));
        std::string want =
            FormatTimeStamp(next_year, next_month, month_end ? 1 : day + 1, 0, 0, 0, 250);
        if (next != want && ++wrong <= 10) {
          ADD_FAILURE() << FormatTimeStamp(year, month, day, 23, 59, 59, 250) << " gave " << next;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(NextSecondStampTest, ReadsEachFieldLikeAtoiFromItsPlace) {
  const NextCase kCases[] = {
      {"leading blanks in fields", "2015 3 2143005  7", "20150302143006007"},
      {"digits stop at a letter", "2015030214300525x", "20150302143006025"},
      {"a field without digits is 0", "201503021430xx250", "20150302143001250"},
      {"no milliseconds", "20150302143005", "20150302143006000"},
      {"short: missing fields are 0", "2015030214", "20150302140001000"},
      {"longer than a stamp", "20150302143005250999", "20150302143006250"},
  };
  for (const NextCase& c : kCases) EXPECT_EQ(Next(c.stamp), c.next) << c.name;
}

TEST(NextSecondStampTest, AnswersAStampThatFormsNoDateUnchanged) {
  const char* kCases[] = {
      "20151301000000000",  // month 13
      "20150132000000000",  // day 32
      "2015-101000000000",  // month -1
      "99991231235959000",  // the second after it is past the last day
  };
  for (const char* stamp : kCases) EXPECT_EQ(Next(stamp), stamp);
}

// A stamp of zeros (or no digits at all) is read as the Windows conversion
// reads its fields: year 0 is 2000, month 0 December of the year before and
// day 0 the last day of the month before, so 30 November 1999.
TEST(NextSecondStampTest, TheEmptyStampIsReadAsTheLastDayOfMonthZero) {
  const std::string kCases[] = {kEmptyTimeStamp, "", "abc"};
  for (const std::string& stamp : kCases) {
    EXPECT_EQ(Next(stamp), "19991130000001000") << stamp;
  }
}

TEST(ParseClipTimeTest, ReadsTheTimeFromEitherPrefixInAnyCase) {
  const char* kPaths[] = {
      "D:\\Rec\\Cam01\\Event20150302143005250.avi",
      "D:\\Rec\\Cam01\\QzDST20150302143005250.avi",
      "D:\\REC\\CAM01\\EVENT20150302143005250.AVI",
      "D:\\Rec\\Cam01\\QZDST20150302143005250.AVI",
      "Event20150302143005250.avi",
      "\\\\server\\share\\a longer folder name\\qzdst20150302143005250.avi",
  };
  for (const char* path : kPaths) {
    ClipTime time = ParseClipTime(path);
    EXPECT_EQ(time.year, 2015) << path;
    EXPECT_EQ(time.month, 3) << path;
    EXPECT_EQ(time.day_of_week, 0) << path;
    EXPECT_EQ(time.day, 2) << path;
    EXPECT_EQ(time.hour, 14) << path;
    EXPECT_EQ(time.minute, 30) << path;
    EXPECT_EQ(time.second, 5) << path;
    EXPECT_EQ(time.millisecond, 0) << path;
    EXPECT_EQ(FormatClipTime(time), "20150302143005000") << path;
  }
}

TEST(ParseClipTimeTest, KeepsTheFieldsTheScanReached) {
  const struct {
    const char* path;
    const char* stamp;
  } kCases[] = {
      {"D:\\Rec\\Clip_20150302143005250.avi", kEmptyTimeStamp},
      {"", kEmptyTimeStamp},
      {"Event", kEmptyTimeStamp},
      {"vent20150302143005250.avi", kEmptyTimeStamp},
      // A "QzDST" name whose last 26 characters do not begin with the prefix
      // is scanned with the "Event" pattern and matches nothing.
      {"D:\\Rec\\QzDST20150302143005250.avi.bak", kEmptyTimeStamp},
      {"D:\\Rec\\Event2015030214300x250.avi", "20150302143000000"},
      {"D:\\Rec\\Event201503021430052x0.avi", "20150302143005000"},
      // Only the last 26 characters are scanned.
      {"Event2015 03 02 14 30 05 250.avi", kEmptyTimeStamp},
      {"Event 2015030214300525.avi", "20150302143005000"},
      {"D:\\Rec\\Event99999999999999999.avi", "99999999999999000"},
      {"D:\\Rec\\Event+2015030214300525.avi", "02015030214300000"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatClipTime(ParseClipTime(c.path)), c.stamp) << c.path;
  }
}

TEST(ParseClipTimeTest, ASignCountsTowardTheFieldWidth) {
  ClipTime time = ParseClipTime("D:\\Rec\\Event2015-302143005250.avi");
  EXPECT_EQ(time.year, 2015);
  // -3, in the 16-bit field.
  EXPECT_EQ(time.month, 65533);
  EXPECT_EQ(time.day, 2);
  EXPECT_EQ(time.second, 5);
}

}  // namespace
}  // namespace torvane::clips
