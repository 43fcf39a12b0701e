#include "names/name_scan.h"

#include <algorithm>
#include <string_view>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_lines.h"

namespace {

// The value of `text` behind its tag of `tagLength` characters and the blanks after it.
std::string_view ValueBehind(std::string_view text, std::size_t tagLength) {
  text.remove_prefix(std::min(tagLength, text.size()));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The level of a line and its text behind the level number, as ReadGedcomLine gives them.
std::uint32_t SplitLevel(std::string_view line, std::string_view* text) {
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

// Follows the lines of the file in order and collects each individual record.
class IndividualCollector {
 public:
  IndividualCollector(bool ansel, const NameRecordVisitor& visit) : ansel_(ansel), visit_(visit) {}

  // Takes the next line: its level (NoLevel for a line without one) and its text behind the
  // level. False when the pass ends with this line: a line without level, the level-0 TRLR line,
  // or the visitor ending the pass (then Completed() is false).
  bool Line(std::uint32_t level, std::string_view text) {
    if (level == NoLevel || level == 0) {
      if (inRecord_ && !Hand()) return false;
      inRecord_ = false;
      if (level == NoLevel || StartsWithTag(text, "TRLR")) return false;
      if (const std::optional<std::string_view> id = IndividualIdOfLine(text)) Start(*id);
    } else if (inRecord_ && level == 1) {
      LevelOne(text);
    } else if (inRecord_ && level == 2) {
      LevelTwo(text);
    }
    return true;
  }

  [[nodiscard]] bool Completed() const { return completed_; }

 private:
  enum class Parent { kOther, kFirstBirth, kFirstDeath };

  void Start(std::string_view id) {
    inRecord_ = true;
    record_.id.assign(id);
    record_.name.clear();
    record_.hasName = false;
    record_.birthDate.clear();
    record_.deathDate.clear();
    record_.resnPrivacy = false;
    life_ = LifeFactsReader{};
    seenBirth_ = false;
    seenDeath_ = false;
    parent_ = Parent::kOther;
  }

  bool Hand() {
    record_.life = life_.Facts();
    if (!visit_(record_)) completed_ = false;
    return completed_;
  }

  void LevelOne(std::string_view text) {
    life_.LevelOne(text);
    parent_ = Parent::kOther;
    if (text.empty()) return;
    // The tags looked for begin with different letters: the first rules out most lines.
    switch (AsciiUpper(text.front())) {
      case 'N':
        if (!record_.hasName && StartsWithTag(text, "NAME")) TakeName(text);
        break;
      case 'R':
        if (IsResnPrivacyLine(text)) record_.resnPrivacy = true;
        break;
      case 'B':
        if (StartsWithTag(text, "BIRT")) {
          if (!seenBirth_) parent_ = Parent::kFirstBirth;
          seenBirth_ = true;
        }
        break;
      case 'D':
        if (StartsWithTag(text, "DEAT")) {
          if (!seenDeath_) parent_ = Parent::kFirstDeath;
          seenDeath_ = true;
        }
        break;
      default:
        break;
    }
  }

  void TakeName(std::string_view text) {
    record_.hasName = true;
    if (ansel_) {
      converted_.assign(text);
      AnselToUtf8(&converted_);
      record_.name.assign(ValueBehind(converted_, 4));
    } else {
      record_.name.assign(ValueBehind(text, 4));
    }
  }

  void LevelTwo(std::string_view text) {
    life_.LevelTwo(text);
    // Only the first DATE of the first birth and death counts, as for the life span.
    if (parent_ == Parent::kOther || !StartsWithTag(text, "DATE")) return;
    (parent_ == Parent::kFirstBirth ? record_.birthDate : record_.deathDate)
        .assign(ValueBehind(text, 4));
    parent_ = Parent::kOther;
  }

  const bool ansel_;
  const NameRecordVisitor& visit_;
  NameRecord record_;
  LifeFactsReader life_;
  std::string converted_;
  bool inRecord_ = false;
  bool seenBirth_ = false;
  bool seenDeath_ = false;
  Parent parent_ = Parent::kOther;
  bool completed_ = true;
};

}  // namespace

bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit) {
  BufferedFile& file = *db.file;
  const SysPos saved = file.GetPosition();
  IndividualCollector collector(db.ansel, visit);
  file.SetPosition(file.StartOfData());
  std::string scratch;
  std::string_view text;
  for (;;) {
    const std::uint32_t level = SplitLevel(file.ReadLineView(&scratch, kLineCapacity), &text);
    if (!collector.Line(level, text)) break;
  }
  // The end of the file reads as a line without level, which hands on the last person.
  const bool read = !file.ReadFailed();
  file.SetPosition(saved);
  return read && collector.Completed();
}
