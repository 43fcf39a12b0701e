// The privacy rule: which people a page shows as private.
#include "render/privacy_rule.h"

#include <cstdint>
#include <string_view>

#include "foundation/ascii_case.h"
#include "gedcom/gedcom_lines.h"
#include "render/page.h"

namespace {

enum class LineKind : std::uint8_t { kOther, kDeath, kChangeStamp };

// A DEAT, BURI or CREM line says the person has died, with a date or without; CHAN dates the
// editing of the record, not the person's life. The rule looks at every line of every person of
// a page: the first letter rules out most lines before a tag is matched.
LineKind KindOf(std::string_view text) {
  if (text.empty()) return LineKind::kOther;
  switch (AsciiUpper(text.front())) {
    case 'D':
      return StartsWithTag(text, "DEAT") ? LineKind::kDeath : LineKind::kOther;
    case 'B':
      return StartsWithTag(text, "BURI") ? LineKind::kDeath : LineKind::kOther;
    case 'C':
      if (StartsWithTag(text, "CREM")) return LineKind::kDeath;
      return StartsWithTag(text, "CHAN") ? LineKind::kChangeStamp : LineKind::kOther;
    default:
      return LineKind::kOther;
  }
}

// True for a DATE line.
bool IsDateLine(std::string_view text) {
  return !text.empty() && AsciiUpper(text.front()) == 'D' && StartsWithTag(text, "DATE");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The earliest year of a date value (0 for none): a run of three or four digits that starts a
// word and is not followed by a letter or digit ("1850", "1850/51", but not the day "12" nor
// "12MAR1850").
int EarliestYear(std::string_view date) {
  int earliest = 0;
  std::size_t i = 0;
  while (i < date.size()) {
    const bool startsWord = i == 0 || !IsLetterOrDigit(date[i - 1]);
    if (!startsWord || !IsDigit(date[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    int value = 0;
    while (end < date.size() && IsDigit(date[end]) && end - i < 5) {
      value = value * 10 + (date[end] - '0');
      ++end;
    }
    const std::size_t digits = end - i;
    const bool endsWord = end == date.size() || !IsLetterOrDigit(date[end]);
    if (endsWord && digits >= 3 && digits <= 4 && (earliest == 0 || value < earliest)) {
      earliest = value;
    }
    i = end;
    while (i < date.size() && IsLetterOrDigit(date[i])) ++i;
  }
  return earliest;
}

// The earliest year of the DATE lines directly below one event line.
int EventEarliestYear(const RecordNode* event) {
  int earliest = 0;
  for (const RecordNode* child = event->children.get(); child != nullptr;
       child = child->next.get()) {
    if (!IsDateLine(child->text)) continue;
    const int year = EarliestYear(std::string_view(child->text).substr(4));
    if (year != 0 && (earliest == 0 || year < earliest)) earliest = year;
  }
  return earliest;
}

// PresumedLiving(rule, ReadLifeFacts(record)), stopping at the first line that settles it: most
// records of a family tree are of people long dead, and their birth comes early in the record.
bool RecordPresumedLiving(const PrivacyRule& rule, const RecordNode* record) {
  const int latestOfTheDead = rule.currentYear - rule.years - 1;
  for (const RecordNode* line = record; line != nullptr; line = line->next.get()) {
    const LineKind kind = KindOf(line->text);
    if (kind == LineKind::kDeath) return false;
    if (line->children == nullptr || kind == LineKind::kChangeStamp) continue;
    const int year = EventEarliestYear(line);
    if (year != 0 && year <= latestOfTheDead) return false;
  }
  return true;
}

// The verdict for a person private by its own line (`resn`) or presumed `living` by `rule`.
PersonPrivacy Verdict(const PrivacyRule* rule, bool resn, bool living) {
  PersonPrivacy verdict;
  verdict.isPrivate = resn || living;
  verdict.hidesName = verdict.isPrivate && rule != nullptr && rule->hideNames;
  verdict.hidesLifespan = living;
  return verdict;
}

}  // namespace

LifeFacts ReadLifeFacts(const RecordNode* record) {
  LifeFacts facts;
  for (const RecordNode* line = record; line != nullptr; line = line->next.get()) {
    const LineKind kind = KindOf(line->text);
    if (kind == LineKind::kDeath) facts.hasDeathLine = true;
    if (kind == LineKind::kChangeStamp) continue;
    const int year = EventEarliestYear(line);
    if (year != 0 && (facts.earliestEventYear == 0 || year < facts.earliestEventYear)) {
      facts.earliestEventYear = year;
    }
  }
  return facts;
}

bool HasResnPrivacy(const RecordNode* record) {
  for (const RecordNode* line = record; line != nullptr; line = line->next.get()) {
    if (StartsWithTag(line->text, "RESN PRIVACY")) return true;
  }
  return false;
}

bool PresumedLiving(const PrivacyRule& rule, const LifeFacts& facts) {
  if (facts.hasDeathLine) return false;
  if (facts.earliestEventYear == 0) return true;
  return rule.currentYear - facts.earliestEventYear <= rule.years;
}

bool ShowAsPrivate(const Page& page, bool hasResnPrivacy, const LifeFacts& facts) {
  return JudgePrivacy(page, hasResnPrivacy, facts).isPrivate;
}

PersonPrivacy JudgePrivacy(const Page& page, bool hasResnPrivacy, const LifeFacts& facts) {
  const PrivacyRule* rule = page.privacy;
  return Verdict(rule, hasResnPrivacy,
                 rule != nullptr && rule->livingRule && PresumedLiving(*rule, facts));
}

PersonPrivacy JudgeRecord(const Page& page, const RecordNode* record) {
  return JudgeRecord(page, record, HasResnPrivacy(record));
}

PersonPrivacy JudgeRecord(const Page& page, const RecordNode* record, bool hasResnPrivacy) {
  const PrivacyRule* rule = page.privacy;
  return Verdict(rule, hasResnPrivacy,
                 rule != nullptr && rule->livingRule && RecordPresumedLiving(*rule, record));
}
