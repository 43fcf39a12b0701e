/*
 * Converts between packed local file times, a file's own modification time and the text of HTTP
 * dates, with FileDateTime as the common form in between. Packed words are decoded, shifted to
 * universal time by way of a count of days, and then formatted, while the database file's own time
 * skips the shift because it is already universal. In the other direction, text from a client is
 * read piece by piece, then checked for ranges as a whole. The results can be ordered field by
 * field. No state is kept between calls.
 */
#include "web/http_date.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <tuple>

#include "foundation/file_ops.h"

namespace {

// Names are packed three letters each without separators, so entry i starts at i * 3. Formatting
// and parsing share both tables.
constexpr std::string_view kWeekdayNames = "SunMonTueWedThuFriSat";
constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::int64_t kMinutesPerDay = 24 * 60;
// 1 January 1980, 00:00:00: what a missing file reports.
constexpr std::uint16_t kEarliestDateWord = 0x21;
constexpr std::uint16_t kEarliestTimeWord = 0;

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1-12, because it indexes the table; callers clamp or check it first.
std::uint32_t DaysInMonth(std::uint32_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 January 1970 of a Gregorian date (negative before it), and back.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March here, so that a leap day falls at the end of the year and January
  // and February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are moved down first to land in the right
  // 400-year era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Five months from March have 153 days together, and the rounding in this formula gives each
  // month its right start. For 1 January the shifted month is 10, so the day of the year is 1532 /
  // 5 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970. For
  // that date, 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil. It sets only year, month and day, so the time fields of `date`
// keep their values.
void CivilFromDays(std::int64_t days, FileDateTime* date) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // The leap days passed so far are taken out before dividing by 365; otherwise days late in the
  // era would be counted into a following year.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = shiftedMonth + (shiftedMonth < 10 ? 3 : -9);
  date->day = static_cast<std::uint32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date->month = static_cast<std::uint32_t>(month);
  date->year = static_cast<std::uint32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Appends `value` with at least `width` digits, zeros in front.
void AppendDigits(std::string& text, std::uint32_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) text.append(width - digits.size(), '0');
  text += digits;
}

// The file's own modification time in universal time, seconds rounded down to even.
std::optional<FileDateTime> FileTimeUtc(const std::string& path) {
  struct stat status;
  // Anything but a regular file, such as a directory with a matching name, counts as having no
  // time.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::time_t seconds = status.st_mtim.tv_sec;
  std::tm utc{};
  // A year below 0 is refused because the field is unsigned and would wrap to a huge number.
  if (gmtime_r(&seconds, &utc) == nullptr || utc.tm_year + 1900 < 0) return std::nullopt;
  FileDateTime time;
  time.year = static_cast<std::uint32_t>(utc.tm_year + 1900);
  time.month = static_cast<std::uint32_t>(utc.tm_mon + 1);
  time.day = static_cast<std::uint32_t>(utc.tm_mday);
  time.hour = static_cast<std::uint32_t>(utc.tm_hour);
  time.minute = static_cast<std::uint32_t>(utc.tm_min);
  // A leap second of 60 is first brought to 59; halving and doubling then drops the odd second, so
  // 37 becomes 36 and 59 becomes 58.
  time.second = static_cast<std::uint32_t>(std::min(utc.tm_sec, 59)) / 2 * 2;
  return time;
}

// The database file as a directory search finds it (letter case ignored, hidden names not).
std::optional<std::string> FindDatabaseFile(std::string_view databaseName,
                                            std::string_view dataDirectory) {
  // Without this test an empty name would search for a file called just ".GED".
  if (databaseName.empty()) return std::nullopt;
  std::string directory(dataDirectory);
  if (!directory.empty() && directory.back() != '/') directory += '/';
  DirEntry entry;
  const bool found =
      FindFirstEntry(directory + std::string(databaseName) + ".GED", false, false, &entry);
  // The search is ended whether or not it found something, so this comes before the early return.
  EndFind(&entry);
  if (!found) return std::nullopt;
  // The path takes the name from the directory entry, since the spelling on disk may differ in
  // letter case from the name asked for.
  return ResolveFileName(directory + entry.name);
}

// Reads the text of an HTTP date from the front, each step moving `rest` past what it took.
class DateReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit DateReader(std::string_view text) : rest_(text) {}

  [[nodiscard]] bool AtEnd() const { return rest_.empty(); }

  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // Exactly `count` digits (a leading blank stands for a zero when `blankPadded`).
  bool TakeNumber(std::size_t count, std::uint32_t* value, bool blankPadded = false) {
    // The length is checked first, so the loop can index without running past the end. On a bad
    // digit `rest_` stays put, though `*value` may already hold part of the number.
    if (rest_.size() < count) return false;
    *value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = rest_[i];
      // Only the first place may be blank: " 6" reads as 6, while two blanks fail at the second.
      if (blankPadded && i == 0 && c == ' ') continue;
      if (c < '0' || c > '9') return false;
      *value = *value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    rest_.remove_prefix(count);
    return true;
  }

  // A month's three-letter name: its number 1-12.
  bool TakeMonth(std::uint32_t* month) {
    for (std::uint32_t i = 0; i < 12; ++i) {
      if (rest_.starts_with(kMonthNames.substr(i * 3, 3))) {
        rest_.remove_prefix(3);
        *month = i + 1;
        return true;
      }
    }
    return false;
  }

  // A weekday's name: the three letters, with the rest of its full name when `full`.
  bool TakeWeekday(bool full) {
    constexpr std::string_view kFullNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    for (std::uint32_t i = 0; i < 7; ++i) {
      const std::string_view name = full ? kFullNames[i] : kWeekdayNames.substr(i * 3, 3);
      if (rest_.starts_with(name)) {
        rest_.remove_prefix(name.size());
        return true;
      }
    }
    return false;
  }

  // "hh:mm:ss"
  bool TakeTime(FileDateTime* date) {
    // Only the shape is checked here; "99:99:99" passes and is left for ValidDate to refuse.
    return TakeNumber(2, &date->hour) && Take(':') && TakeNumber(2, &date->minute) && Take(':') &&
           TakeNumber(2, &date->second);
  }

  [[nodiscard]] std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// The month is tested before DaysInMonth is called, as && stops at the first failure and a month
// of 0 or 13 would index outside its table. A second of 60 is accepted, for leap seconds.
bool ValidDate(const FileDateTime& date) {
  return date.year >= 1 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysInMonth(date.year, date.month) && date.hour <= 23 && date.minute <= 59 &&
         date.second <= 60;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", behind the weekday and its comma.
bool ReadRfc1123(DateReader& reader, FileDateTime* date) {
  // Comparing the whole remainder with " GMT" also refuses text behind it.
  return reader.Take(' ') && reader.TakeNumber(2, &date->day) && reader.Take(' ') &&
         reader.TakeMonth(&date->month) && reader.Take(' ') && reader.TakeNumber(4, &date->year) &&
         reader.Take(' ') && reader.TakeTime(date) && reader.Rest() == " GMT";
}

// "Sunday, 06-Nov-94 08:49:37 GMT", behind the weekday and its comma. A year of two digits
// below 70 is taken in the 2000s, from 70 in the 1900s.
bool ReadRfc850(DateReader& reader, FileDateTime* date) {
  if (!(reader.Take(' ') && reader.TakeNumber(2, &date->day) && reader.Take('-') &&
        reader.TakeMonth(&date->month) && reader.Take('-') && reader.TakeNumber(2, &date->year) &&
        reader.Take(' ') && reader.TakeTime(date) && reader.Rest() == " GMT")) {
    return false;
  }
  // The century is added before the caller runs ValidDate, so leap days are judged by the full
  // year: 29-Feb-00 is checked as 2000 and passes.
  date->year += date->year < 70 ? 2000 : 1900;
  return true;
}

// "Sun Nov  6 08:49:37 1994", behind the weekday.
bool ReadAsctime(DateReader& reader, FileDateTime* date) {
  return reader.Take(' ') && reader.TakeMonth(&date->month) && reader.Take(' ') &&
         reader.TakeNumber(2, &date->day, /*blankPadded=*/true) && reader.Take(' ') &&
         reader.TakeTime(date) && reader.Take(' ') && reader.TakeNumber(4, &date->year) &&
         reader.AtEnd();
}

}  // namespace

FileDateTime DecodeFileDateTime(std::uint16_t date, std::uint16_t time) {
  FileDateTime decoded;
  decoded.year = 1980u + (date >> 9);
  decoded.month = std::clamp<std::uint32_t>((date >> 5) & 0x0Fu, 1, 12);
  // The day's upper limit depends on the year and month already brought into range: day 31 in
  // February 1981 becomes 28.
  decoded.day =
      std::clamp<std::uint32_t>(date & 0x1Fu, 1, DaysInMonth(decoded.year, decoded.month));
  decoded.hour = std::min<std::uint32_t>(time >> 11, 23);
  decoded.minute = std::min<std::uint32_t>((time >> 5) & 0x3Fu, 59);
  decoded.second = std::min<std::uint32_t>((time & 0x1Fu) * 2, 58);
  return decoded;
}

// The fields of `local` should form a valid date. Seconds pass through unchanged, since the offset
// is in whole minutes.
FileDateTime ShiftToUtc(const FileDateTime& local, std::int32_t offsetMinutes) {
  const std::int64_t offset = std::clamp(offsetMinutes, kSmallestUtcOffset, kLargestUtcOffset);
  const std::int64_t minutes = DaysFromCivil(local.year, local.month, local.day) * kMinutesPerDay +
                               local.hour * 60 + local.minute + offset;
  // Rounds down for times before 1970 too, which keeps the minute of the day within 0-1439. 1
  // January 1970 00:00 with offset -60 gives -60 minutes, so day -1 and minute 1380: 31 December
  // 1969, 23:00.
  const std::int64_t days =
      (minutes >= 0 ? minutes : minutes - (kMinutesPerDay - 1)) / kMinutesPerDay;
  const std::int64_t minuteOfDay = minutes - days * kMinutesPerDay;
  FileDateTime shifted = local;
  CivilFromDays(days, &shifted);
  shifted.hour = static_cast<std::uint32_t>(minuteOfDay / 60);
  shifted.minute = static_cast<std::uint32_t>(minuteOfDay % 60);
  return shifted;
}

std::uint32_t DayOfWeek(const FileDateTime& date) {
  // 1 January 1970 was a Thursday (4).
  const std::int64_t days = DaysFromCivil(date.year, date.month, date.day);
  // The remainder is negative for days before 1970, and adding 7 makes it positive. Day -1 gives
  // (-1 + 7 + 4) % 7 = 3, a Wednesday.
  return static_cast<std::uint32_t>(((days % 7) + 7 + 4) % 7);
}

std::int32_t CurrentUtcOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_gmtoff counts seconds east of universal time, while ShiftToUtc adds its offset to local
  // time, hence the minus sign: one hour east, 3600, becomes -60.
  const long offset = -local.tm_gmtoff / 60;
  return static_cast<std::int32_t>(std::clamp<long>(offset, kSmallestUtcOffset, kLargestUtcOffset));
}

std::string FormatUtcDate(const FileDateTime& utc, std::size_t capacity) {
  std::string text;
  text.reserve(32);
  text += kWeekdayNames.substr(DayOfWeek(utc) * 3, 3);
  text += ", ";
  AppendDigits(text, utc.day, 2);
  text += ' ';
  // The clamp keeps the position inside the table even for a month out of range, where substr
  // could throw.
  text += kMonthNames.substr((std::clamp<std::uint32_t>(utc.month, 1, 12) - 1) * 3, 3);
  text += ' ';
  AppendDigits(text, utc.year, 4);
  text += ' ';
  AppendDigits(text, utc.hour, 2);
  text += ':';
  AppendDigits(text, utc.minute, 2);
  text += ':';
  AppendDigits(text, utc.second, 2);
  text += " GMT";
  CutInPlace(text, capacity);
  return text;
}

std::string FormatHttpDateWithOffset(std::uint16_t date, std::uint16_t time,
                                     std::int32_t offsetMinutes, std::size_t capacity) {
  // Decoding comes first because it brings every field into range, which the calendar arithmetic
  // of the shift relies on.
  return FormatUtcDate(ShiftToUtc(DecodeFileDateTime(date, time), offsetMinutes), capacity);
}

std::string FormatHttpDate(std::uint16_t date, std::uint16_t time, std::size_t capacity) {
  return FormatHttpDateWithOffset(date, time, CurrentUtcOffsetMinutes(), capacity);
}

std::string DatabaseLastModified(std::string_view databaseName, std::size_t capacity,
                                 std::string_view dataDirectory) {
  // This time is universal already, so it must not go through the offset as the fallback words
  // below do.
  if (const auto modified = DatabaseFileTime(databaseName, dataDirectory)) {
    return FormatUtcDate(*modified, capacity);
  }
  return FormatHttpDate(kEarliestDateWord, kEarliestTimeWord, capacity);
}

std::optional<FileDateTime> ParseHttpDate(std::string_view text) {
  FileDateTime date;
  DateReader full(text);
  // The full names are tried first, because "Sun" would also match the start of "Sunday". Once a
  // full name and its comma are read, the text can only be the two-digit-year form, so a failure
  // there is final.
  if (full.TakeWeekday(/*full=*/true) && full.Take(',')) {
    if (ReadRfc850(full, &date) && ValidDate(date)) return date;
    return std::nullopt;
  }
  // A fresh reader starts again at the front, as the first one may have moved past a weekday.
  DateReader shortName(text);
  if (!shortName.TakeWeekday(/*full=*/false)) return std::nullopt;
  // The comma decides between the two remaining forms; Take leaves the text unmoved when there is
  // none.
  const bool read =
      shortName.Take(',') ? ReadRfc1123(shortName, &date) : ReadAsctime(shortName, &date);
  if (read && ValidDate(date)) return date;
  return std::nullopt;
}

// Compares from the year down to the second, the first difference deciding. Equal times give
// false.
bool EarlierThan(const FileDateTime& a, const FileDateTime& b) {
  const auto fields = [](const FileDateTime& d) {
    return std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second);
  };
  return fields(a) < fields(b);
}

std::optional<FileDateTime> DatabaseFileTime(std::string_view databaseName,
                                             std::string_view dataDirectory) {
  const auto path = FindDatabaseFile(databaseName, dataDirectory);
  if (!path) return std::nullopt;
  return FileTimeUtc(*path);
}
