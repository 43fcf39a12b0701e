#include "gedcom/name_index_scan.h"

#include <algorithm>
#include <string_view>

#include "gedcom/charset.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/name_index_keys.h"

namespace {

// The level-1 line whose level-2 lines are being read.
enum class Parent { kOther, kFirstBirth, kFirstDeath, kChange };

// The identifier of a level-0 line text when the record is an individual: the characters after
// the first "@" up to the next one (or the end of the text), as NextIndividual takes them.
bool IndividualId(std::string_view text, std::string* id) {
  if (text.empty() || text.front() != '@') return false;
  const std::size_t close = std::min(text.find('@', 1), text.size());
  std::string_view rest = text.substr(std::min(close + 1, text.size()));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!StartsWithTag(rest, "INDI")) return false;
  id->assign(CutToCapacity(text.substr(1, close - 1), kIdentifierCapacity));
  return true;
}

// True when `text` begins with `tag` (upper-case letters), letters a to z of the text compared
// as upper case: StartsWithTag for the tags of this pass, without its general preparations, since
// it runs for most lines of the file.
inline bool HasTag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tag[i]) return false;
  }
  return true;
}

// The level of a line and its text behind the level number, as ReadGedcomLine gives them.
inline std::uint32_t SplitLevel(std::string_view line, std::string_view* text) {
  // Nearly every line starts with one digit and one blank.
  if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ') {
    *text = line.substr(2);
    return static_cast<std::uint32_t>(line[0] - '0');
  }
  std::string copy(line);
  const std::uint32_t level = ParseLevel(&copy);
  *text = line.substr(line.size() - copy.size());
  return level;
}

// The value of `text` behind `tag` and the blanks after it; `text` must match the tag.
std::string_view ValueBehind(std::string_view text, std::string_view tag) {
  text.remove_prefix(std::min(tag.size(), text.size()));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit) {
  BufferedFile& file = *db.file;
  const SysPos saved = file.GetPosition();
  file.SetPosition(file.StartOfData());
  std::string scratch;
  std::string converted;
  std::string_view line;
  std::uint32_t level = SplitLevel(file.ReadLineView(&scratch, kLineCapacity), &line);
  NameRecord record;
  bool inRecord = false;
  bool seenBirth = false;
  bool seenDeath = false;
  Parent parent = Parent::kOther;
  bool completed = true;
  for (;;) {
    if (level == NoLevel || level == 0) {
      if (inRecord && !visit(record)) {
        completed = false;
        break;
      }
      inRecord = false;
      if (level == NoLevel || HasTag(line, "TRLR")) break;
      if (IndividualId(line, &record.id)) {
        inRecord = true;
        record.name.clear();
        record.hasName = false;
        record.birthDate.clear();
        record.deathDate.clear();
        record.resnPrivacy = false;
        record.hasDeathLine = false;
        record.earliestEventYear = 0;
        seenBirth = false;
        seenDeath = false;
        parent = Parent::kOther;
      }
    } else if (inRecord && level == 1) {
      parent = Parent::kOther;
      if (!record.hasName && HasTag(line, "NAME")) {
        record.hasName = true;
        if (db.ansel) {
          converted.assign(line);
          AnselToUtf8(&converted);
          record.name.assign(ValueBehind(converted, "NAME"));
        } else {
          record.name.assign(ValueBehind(line, "NAME"));
        }
      } else if (HasTag(line, "RESN PRIVACY")) {
        record.resnPrivacy = true;
      } else if (HasTag(line, "BIRT")) {
        if (!seenBirth) parent = Parent::kFirstBirth;
        seenBirth = true;
      } else if (HasTag(line, "DEAT")) {
        record.hasDeathLine = true;
        if (!seenDeath) parent = Parent::kFirstDeath;
        seenDeath = true;
      } else if (HasTag(line, "BURI") || HasTag(line, "CREM")) {
        record.hasDeathLine = true;
      } else if (HasTag(line, "CHAN")) {
        parent = Parent::kChange;
      }
    } else if (inRecord && level == 2 && parent != Parent::kChange && HasTag(line, "DATE")) {
      const std::string_view date = ValueBehind(line, "DATE");
      const std::uint32_t year = EarliestYearOfDate(date);
      if (year != 0 && (record.earliestEventYear == 0 || year < record.earliestEventYear)) {
        record.earliestEventYear = year;
      }
      // Only the first DATE of the first such event counts, as for the life span.
      if (parent == Parent::kFirstBirth) record.birthDate.assign(date);
      if (parent == Parent::kFirstDeath) record.deathDate.assign(date);
      if (parent == Parent::kFirstBirth || parent == Parent::kFirstDeath) parent = Parent::kOther;
    }
    level = SplitLevel(file.ReadLineView(&scratch, kLineCapacity), &line);
  }
  const bool failed = file.ReadFailed();
  file.SetPosition(saved);
  return completed && !failed;
}
