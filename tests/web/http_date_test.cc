/*
 * Checks how file times become HTTP dates and how such dates are read back. The formatter tests
 * pack a local date and time into two 16-bit words, add an offset in minutes and compare the text,
 * first on chosen edges and then on each day against the C library. The database tests set the
 * time zone and real file times first, because the result depends on both. The parser tests turn
 * accepted text into a FileDateTime, write it out again, and compare dates field by field.
 */
#include "web/http_date.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Seven bits of year since 1980, four of month and five of day. 6 November 1994 is 14 << 9 | 11 <<
// 5 | 6 = 7526, and 2107 is the last year that fits.
constexpr std::uint16_t DateWord(unsigned year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// The five bits for seconds count in steps of two, so an odd second is lost: 37 / 2 and 36 / 2
// both give 18, which reads back as 36.
constexpr std::uint16_t TimeWord(unsigned hour, unsigned minute, unsigned second) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

TEST(FormatHttpDateTest, ShiftsPackedLocalTimesToUniversalTime) {
  const struct {
    std::uint16_t date;
    std::uint16_t time;
    // Minutes added to the local time to reach universal time, so it is negative east of
    // Greenwich: midnight with -60 is 23:00 of the day before.
    std::int32_t offset;
    const char* expected;
  } cases[] = {
      {DateWord(1994, 11, 6), TimeWord(8, 49, 36), 0, "Sun, 06 Nov 1994 08:49:36 GMT"},
      {DateWord(1994, 11, 6), TimeWord(8, 49, 37), 0, "Sun, 06 Nov 1994 08:49:36 GMT"},
      {0x21, 0, 0, "Tue, 01 Jan 1980 00:00:00 GMT"},
      {0x21, 0, -60, "Mon, 31 Dec 1979 23:00:00 GMT"},
      {DateWord(2004, 12, 31), TimeWord(23, 30, 0), 60, "Sat, 01 Jan 2005 00:30:00 GMT"},
      {DateWord(2008, 2, 29), TimeWord(23, 30, 0), 60, "Sat, 01 Mar 2008 00:30:00 GMT"},
      {DateWord(2007, 3, 1), TimeWord(0, 15, 0), -30, "Wed, 28 Feb 2007 23:45:00 GMT"},
      {DateWord(2008, 3, 1), TimeWord(0, 15, 0), -30, "Fri, 29 Feb 2008 23:45:00 GMT"},
      {DateWord(2000, 3, 1), TimeWord(0, 15, 0), -30, "Tue, 29 Feb 2000 23:45:00 GMT"},
      {DateWord(2100, 3, 1), TimeWord(0, 15, 0), -30, "Sun, 28 Feb 2100 23:45:00 GMT"},
      {DateWord(2100, 2, 28), TimeWord(23, 59, 58), 1, "Mon, 01 Mar 2100 00:00:58 GMT"},
      {DateWord(2001, 9, 30), TimeWord(22, 59, 0), 61, "Mon, 01 Oct 2001 00:00:00 GMT"},
      {DateWord(2001, 10, 1), TimeWord(0, 0, 0), -1, "Sun, 30 Sep 2001 23:59:00 GMT"},
      {DateWord(2001, 10, 1), TimeWord(5, 0, 2), -301, "Sun, 30 Sep 2001 23:59:02 GMT"},
      // Offsets beyond -780..720 minutes are limited to them.
      {DateWord(2000, 1, 1), TimeWord(12, 0, 0), 2000, "Sun, 02 Jan 2000 00:00:00 GMT"},
      {DateWord(2000, 1, 1), TimeWord(12, 0, 0), -2000, "Fri, 31 Dec 1999 23:00:00 GMT"},
      // Fields the system never writes are brought to the nearest valid value.
      {0xFFFF, 0xFFFF, 0, "Sat, 31 Dec 2107 23:59:58 GMT"},
      {0xFFFF, 0xFFFF, 720, "Sun, 01 Jan 2108 11:59:58 GMT"},
      {0, 0, 0, "Tue, 01 Jan 1980 00:00:00 GMT"},
      {DateWord(2001, 2, 30), 0, 0, "Wed, 28 Feb 2001 00:00:00 GMT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatHttpDateWithOffset(c.date, c.time, c.offset), c.expected);
  }
  // The last argument limits the length of the text: five characters keep the weekday, the comma
  // and the blank.
  EXPECT_EQ(FormatHttpDateWithOffset(0x21, 0, 0, 5), "Tue, ");
}

// Every day the packed words can hold, at a time that crosses midnight, against the C library.
TEST(FormatHttpDateTest, AgreesWithTheCLibraryOnEveryDay) {
  for (time_t day = 315532800; day < 4355625600; day += 86400) {  // 1980-01-01 to 2108-01-01
    tm local{};
    ASSERT_NE(gmtime_r(&day, &local), nullptr);
    const auto year = static_cast<unsigned>(local.tm_year + 1900);
    // The year field ends at 2107. 2108 would need 128 << 9, which the cast to 16 bits turns into
    // 0, the word of 1980.
    if (year > 2107) break;
    const std::uint16_t date = DateWord(year, static_cast<unsigned>(local.tm_mon + 1),
                                        static_cast<unsigned>(local.tm_mday));
    // 23:50:42 plus 37 minutes is 00:27:42 of the next day, so each round also crosses a day, and
    // often a month or year. The second is even because an odd one would not survive packing.
    const time_t shifted = day + 23 * 3600 + 50 * 60 + 42 + 37 * 60;
    tm utc{};
    ASSERT_NE(gmtime_r(&shifted, &utc), nullptr);
    char expected[64];
    // The day and month names follow the locale; they are English in the "C" locale that a program
    // starts in. strftime returns 0 when the text does not fit.
    ASSERT_GT(strftime(expected, sizeof expected, "%a, %d %b %Y %H:%M:%S GMT", &utc), 0u);
    ASSERT_EQ(FormatHttpDateWithOffset(date, TimeWord(23, 50, 42), 37), expected);
  }
}

// Sets TZ for the life of the object and restores it.
class ScopedTimeZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer that getenv returned.
  // tzset makes the C library take up the new zone.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // A TZ that was unset must be unset again, since an empty TZ is a setting of its own.
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A copy would restore the variable a second time, possibly over a zone set in between.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// In a TZ string the sign counts westward: "XXX-1" is one hour ahead of universal time, hence -60.
// The last two zones lie beyond the range, so -840 is limited to -780 and 780 to 720.
TEST(CurrentUtcOffsetTest, IsMinutesFromLocalToUniversalTimeWithinItsRange) {
  const struct {
    const char* zone;
    std::int32_t offset;
  } cases[] = {{"UTC0", 0}, {"XXX-1", -60}, {"XXX+5:30", 330}, {"XXX-14", -780}, {"XXX+13", 720}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(CurrentUtcOffsetMinutes(), c.offset);
  }
}

// The first entry is the access time, the second the modification time. A failed assertion here
// marks the test as failed but returns only from this helper.
void SetModificationTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The files differ in the case of their ending, and the odd second of family.GED shows the
// rounding to 36. In the zone set below its local time is already 1 January 2005, so the date has
// to move back over the year's end.
TEST(DatabaseLastModifiedTest, GivesTheFileTimeInUniversalTime) {
  TempDir data;
  WriteFile(data.File("family.GED"), "0 HEAD\r\n");
  WriteFile(data.File("summer.ged"), "0 HEAD\r\n");
  WriteFile(data.File(".hidden.GED"), "0 HEAD\r\n");
  ASSERT_EQ(mkdir(data.File("folder.GED").c_str(), 0755), 0);
  SetModificationTime(data.File("family.GED"), 1104535837);  // 2004-12-31 23:30:37 UTC
  SetModificationTime(data.File("summer.ged"), 1214913600);  // 2008-07-01 12:00:00 UTC

  // Central European time: the file times must not depend on the season of today.
  const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(DatabaseLastModified("family", kLineCapacity, data.Path()),
            "Fri, 31 Dec 2004 23:30:36 GMT");
  // The name is found although its first letter differs in case from the file's.
  EXPECT_EQ(DatabaseLastModified("Family", kLineCapacity, data.Path()),
            "Fri, 31 Dec 2004 23:30:36 GMT");
  EXPECT_EQ(DatabaseLastModified("summer", kLineCapacity, data.Path()),
            "Tue, 01 Jul 2008 12:00:00 GMT");
  EXPECT_EQ(DatabaseLastModified("family", 3, data.Path()), "Fri");
  // By default it looks where the databases are opened from.
  SetDataDirectory(data.Path() + "/");
  EXPECT_EQ(DatabaseLastModified("family"), "Fri, 31 Dec 2004 23:30:36 GMT");
  // The directory setting outlives this test, so later tests in the same process would otherwise
  // look in a deleted folder.
  SetDataDirectory("data/");

  // Computed, not written out, because in this zone the offset of today is -60 or -120 depending
  // on the season.
  const std::string earliest = FormatHttpDate(0x21, 0);
  // Two of these names have something on disk, a file starting with a dot and a directory with the
  // right ending; neither may count as a database.
  for (const char* name : {"missing", "", ".hidden", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DatabaseLastModified(name, kLineCapacity, data.Path()), earliest);
  }
}

// Both zones lack summer time, so the expected texts hold all year.
TEST(DatabaseLastModifiedTest, MissingFileGivesTheEarliestDateShiftedByTheOffsetNow) {
  TempDir data;
  {
    const ScopedTimeZone zone("UTC0");
    EXPECT_EQ(DatabaseLastModified("missing", kLineCapacity, data.Path()),
              "Tue, 01 Jan 1980 00:00:00 GMT");
  }
  const ScopedTimeZone zone("XXX-1");
  EXPECT_EQ(DatabaseLastModified("missing", kLineCapacity, data.Path()),
            "Mon, 31 Dec 1979 23:00:00 GMT");
}


// The three forms a client may send, and what is not one of them.
TEST(ParseHttpDateTest, ReadsTheThreeFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::string> parsed;  // as FormatUtcDate writes it back
  };
  // Two-digit years fall in both centuries: 94 is 1994 and 70 is 1970, but 25 is 2025. The third
  // form pads its day to two columns, so "Nov  6" is read and "Nov 6" refused. The whole text must
  // match, including letter case, with nothing before or after it.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"Thu Feb 29 23:59:59 2024", "Thu, 29 Feb 2024 23:59:59 GMT"},
      {"Wednesday, 01-Jan-25 00:00:00 GMT", "Wed, 01 Jan 2025 00:00:00 GMT"},
      {"Thursday, 01-Jan-70 00:00:00 GMT", "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {" Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 1900 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT\r\nX: y", std::nullopt},
      {"Funday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FileDateTime> date = ParseHttpDate(c.text);
    // Stops the test on a mismatch, so that c.parsed surely holds a value when it is read below.
    ASSERT_EQ(date.has_value(), c.parsed.has_value());
    if (date) {
      EXPECT_EQ(FormatUtcDate(*date), *c.parsed);
    }
  }
}

// Each later date raises one field while smaller ones may drop: 09:00:00 has fewer minutes than
// 08:49:36. A comparison that did not start at the year would fail here.
TEST(ParseHttpDateTest, EarlierThanComparesEveryField) {
  const FileDateTime base = *ParseHttpDate("Sun, 06 Nov 1994 08:49:36 GMT");
  EXPECT_FALSE(EarlierThan(base, base));
  for (const char* later : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:50:00 GMT",
                            "Sun, 06 Nov 1994 09:00:00 GMT", "Mon, 07 Nov 1994 00:00:00 GMT",
                            "Thu, 01 Dec 1994 00:00:00 GMT", "Sun, 01 Jan 1995 00:00:00 GMT"}) {
    SCOPED_TRACE(later);
    EXPECT_TRUE(EarlierThan(base, *ParseHttpDate(later)));
    // The order must be strict: of two different dates exactly one is earlier, and a date is not
    // earlier than itself.
    EXPECT_FALSE(EarlierThan(*ParseHttpDate(later), base));
  }
}

}  // namespace
