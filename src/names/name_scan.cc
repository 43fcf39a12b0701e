#include "names/name_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/line_blocks.h"
#include "gedcom/line_ends.h"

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

// Follows the lines of the file in order and collects each individual record: whichever way the
// lines are read, this decides what they mean.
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

  // The file ended: the record being read is complete.
  void End() {
    if (inRecord_) Hand();
    inRecord_ = false;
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

bool ScanWithLineReader(GedcomDatabase& db, IndividualCollector& collector) {
  BufferedFile& file = *db.file;
  file.SetPosition(file.StartOfData());
  std::string scratch;
  std::string_view text;
  for (;;) {
    const std::uint32_t level = SplitLevel(file.ReadLineView(&scratch, kLineCapacity), &text);
    if (!collector.Line(level, text)) break;
  }
  return !file.ReadFailed();
}

// Finds the line ends of a block, remembering where the next CR and the next LF lie so that each
// byte is searched once (memchr, which the C library makes fast), also in files that use only
// one of the two.
class LineEndFinder {
 public:
  LineEndFinder(const char* data, std::size_t size, std::size_t from)
      : data_(data), size_(size), nextLf_(Find('\n', from)), nextCr_(Find('\r', from)) {}

  // The offset of the first CR or LF at or after `from`, or the size of the block.
  std::size_t Next(std::size_t from) {
    if (nextLf_ < from) nextLf_ = Find('\n', from);
    if (nextCr_ < from) nextCr_ = Find('\r', from);
    return std::min(nextLf_, nextCr_);
  }

 private:
  std::size_t Find(char byte, std::size_t from) const {
    const void* found = std::memchr(data_ + from, byte, size_ - from);
    if (found == nullptr) return size_;
    return static_cast<std::size_t>(static_cast<const char*>(found) - data_);
  }

  const char* data_;
  std::size_t size_;
  std::size_t nextLf_;
  std::size_t nextCr_;
};

// Hands every line that starts in [from, complete) of a block to the collector, each cut to
// kLineCapacity characters as the line reader cuts it. False when a line ended the pass.
bool ExamineLines(const char* data, std::size_t from, std::size_t complete, std::size_t filled,
                  IndividualCollector& collector) {
  LineEndFinder ends(data, filled, from);
  std::string_view text;
  std::size_t at = from;
  while (at < complete) {
    const std::size_t end = ends.Next(at);
    const std::string_view line(data + at, std::min(end - at, kLineCapacity));
    if (!collector.Line(SplitLevel(line, &text), text)) return false;
    if (end >= filled) break;
    at = end + LineEndLength(data + end, filled - end);
  }
  return true;
}

// Bytes of 0 behind the data of a block; the pass reads none of them.
constexpr std::size_t kBlockSlack = 8;

bool ScanBlocks(GedcomDatabase& db, const NameScanOptions& options,
                IndividualCollector& collector) {
  const std::size_t blockBytes = std::max<std::size_t>(options.blockBytes, 2 * kLineCapacity);
  // Positioned reads of the database's own descriptor: the file it opened, whatever is under its
  // name by now.
  const LineBlocksEnd ended = ReadLineBlocks(
      db.file->Handle(), db.file->StartOfData(), kToEndOfFile, blockBytes, kBlockSlack,
      [&](const LineBlock& lines) {
        return ExamineLines(lines.data, lines.cursor, lines.complete, lines.filled, collector)
                   ? LinesVerdict::kGoOn
                   : LinesVerdict::kStop;
      },
      [&](const char* data, std::size_t filled, SysPos /*position*/) {
        // A line longer than a block: its beginning is the line as the line reader cuts it.
        std::string_view text;
        const std::string_view line(data, std::min({filled, FindLineEnd(data, filled),
                                                     kLineCapacity}));
        return collector.Line(SplitLevel(line, &text), text) ? LinesVerdict::kGoOn
                                                              : LinesVerdict::kStop;
      });
  // A pass that a line stopped has handed its people on already.
  if (ended == LineBlocksEnd::kEnd) collector.End();
  return ended != LineBlocksEnd::kReadFailed;
}

}  // namespace

bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit,
                         const NameScanOptions& options) {
  BufferedFile& file = *db.file;
  const SysPos saved = file.GetPosition();
  IndividualCollector collector(db.ansel, visit);
  const bool blocks = !options.lineReader && file.Encoding() == StreamEncoding::Bytes &&
                      !file.ReadFailed();
  const bool read = blocks ? ScanBlocks(db, options, collector) : ScanWithLineReader(db, collector);
  file.SetPosition(saved);
  return read && collector.Completed();
}
