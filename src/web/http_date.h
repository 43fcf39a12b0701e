// The "Last-Modified" date of a response: a file time as an HTTP date in the fixed format of
// RFC 1123, for example "Sun, 06 Nov 1994 08:49:37 GMT".
//
// File times come either as the file layer's packed local date and time words (converted with
// an explicit time-zone offset) or, for the database file itself, as the file's own time, which
// the system keeps in universal time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "foundation/bounded_text.h"
#include "gedcom/database.h"

// A calendar date and time; every field is within its range after DecodeFileDateTime.
struct FileDateTime {
  std::uint32_t year = 1980;
  std::uint32_t month = 1;   // 1-12
  std::uint32_t day = 1;     // 1-31
  std::uint32_t hour = 0;    // 0-23
  std::uint32_t minute = 0;  // 0-59
  std::uint32_t second = 0;  // 0-59 (0-58 and even when it comes from a packed time word)
};

// Minutes to add to local time to get universal time; offsets beyond these are limited to them.
inline constexpr std::int32_t kSmallestUtcOffset = -780;
inline constexpr std::int32_t kLargestUtcOffset = 720;

// The packed words of a file time: date = (year - 1980) << 9 | month << 5 | day, time = hour
// << 11 | minute << 5 | seconds / 2. Fields the system never writes (day or month 0, month
// above 12, a day beyond its month, hour above 23, minute above 59, seconds field 30 or 31)
// are brought to the nearest valid value.
[[nodiscard]] FileDateTime DecodeFileDateTime(std::uint16_t date, std::uint16_t time);

// `local` moved by `offsetMinutes` (limited to kSmallestUtcOffset..kLargestUtcOffset), carrying
// into hours, days, months and years by the Gregorian calendar.
[[nodiscard]] FileDateTime ShiftToUtc(const FileDateTime& local, std::int32_t offsetMinutes);

// The weekday of the date in the Gregorian calendar, 0 = Sunday.
[[nodiscard]] std::uint32_t DayOfWeek(const FileDateTime& date);

// The system clock's offset now, as ShiftToUtc takes it, limited to its range.
[[nodiscard]] std::int32_t CurrentUtcOffsetMinutes();

// "Www, DD Mmm YYYY hh:mm:ss GMT" for a time that is already universal, cut to `capacity`.
[[nodiscard]] std::string FormatUtcDate(const FileDateTime& utc,
                                        std::size_t capacity = kLineCapacity);

// The HTTP date of the packed local words, shifted by `offsetMinutes`, cut to `capacity`.
[[nodiscard]] std::string FormatHttpDateWithOffset(std::uint16_t date, std::uint16_t time,
                                                   std::int32_t offsetMinutes,
                                                   std::size_t capacity = kLineCapacity);

// The same with the system clock's offset now.
[[nodiscard]] std::string FormatHttpDate(std::uint16_t date, std::uint16_t time,
                                         std::size_t capacity = kLineCapacity);

// The HTTP date of the last change of "<dataDirectory>/<databaseName>.GED", by default in the
// folder the databases are opened from (DataDirectory() of the database module; names matched
// without regard to letter case; hidden files are not found): the file's own time in universal
// time, seconds rounded down to an even number. A missing file (or no name) gives 1 January 1980,
// 00:00:00 local time shifted by the offset now. Never fails.
[[nodiscard]] std::string DatabaseLastModified(std::string_view databaseName,
                                               std::size_t capacity = kLineCapacity,
                                               std::string_view dataDirectory = DataDirectory());

// The file time that DatabaseLastModified writes, when the database file exists.
[[nodiscard]] std::optional<FileDateTime> DatabaseFileTime(
    std::string_view databaseName, std::string_view dataDirectory = DataDirectory());

// The universal time of an HTTP date as a client sends it, in any of its three forms:
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (the fixed form)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (a two-digit year below 70 is in the 2000s, else the 1900s)
//   "Sun Nov  6 08:49:37 1994"        (the C library's form, the day padded with a blank)
// Names in their letter case, single blanks, no text before or after. nullopt for anything else
// and for a date or time out of its range (the weekday is not checked against the date).
[[nodiscard]] std::optional<FileDateTime> ParseHttpDate(std::string_view text);

// True when `a` is earlier than `b`.
[[nodiscard]] bool EarlierThan(const FileDateTime& a, const FileDateTime& b);
