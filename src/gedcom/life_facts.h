// What an individual's own record says about whether the person may be alive, and whether the
// record asks to be kept private: the one place where these are read from the lines of a record.
// The pages read them from record trees (render/privacy_rule.h) and the name index reads them
// line by line while it passes over the file (names/name_scan.h): both go through
// LifeFactsReader, so that a surname page judges every person as the person's own page does.
#pragma once

#include <string_view>

struct LifeFacts {
  // The record has a DEAT, BURI or CREM line (with or without a date).
  bool hasDeathLine = false;
  // The earliest year in a DATE line of any event of the record (change stamps excluded);
  // 0 when no event has a year.
  int earliestEventYear = 0;
};

// The earliest year a DATE value names: the smallest number of three or four digits that stands
// alone as a word (not touching an ASCII letter or digit): "BET 1850 AND 1860" gives 1850,
// "12 MAR 1850" and "1850/51" give 1850, "12MAR1850" and "ABT 01850" give nothing. 0 when it names
// none.
[[nodiscard]] int EarliestYearOfDate(std::string_view date);

// True for a line of the record (its text behind the level) that begins with the words
// "RESN PRIVACY" (letters in any case).
[[nodiscard]] bool IsResnPrivacyLine(std::string_view text);

// Collects the life facts of one record from its lines in file order: every level-1 line of the
// record and every level-2 line as the record tree places it (below the level-1 line before it).
// Only the record's own lines count: parents, spouses and family records are not consulted.
class LifeFactsReader {
 public:
  // A level-1 line (its text behind the level).
  void LevelOne(std::string_view text);
  // A level-2 line: a DATE line dates the event above it, unless that is the change stamp (CHAN),
  // which dates the editing of the record and not the person's life.
  void LevelTwo(std::string_view text);

  [[nodiscard]] const LifeFacts& Facts() const { return facts_; }

 private:
  LifeFacts facts_;
  bool belowChangeStamp_ = false;
};
