// The site owner's privacy rule: beside the "RESN PRIVACY" line of a record, a person who may
// still be alive is shown as a private person (name and life span only, no link, no details).
// The rule is read once per run (web/privacy_settings.h) and lent to every page through
// Page::privacy; without it (null) every page is written as if the rule did not exist.
#pragma once

#include <cstdint>

#include "gedcom/life_facts.h"
#include "gedcom/record_tree.h"

struct Page;

// The settings of one run.
struct PrivacyRule {
  // People presumed living are private ("Privacy.Living on").
  bool livingRule = false;
  // A dated event more than this many years before `currentYear` makes a person presumed dead.
  int years = 100;
  // A private person's name is replaced by the text of "Person.PrivateName".
  bool hideNames = false;
  // The year of today, read from the clock once per run (tests set it). 0: unknown, and then
  // every person without a death line is presumed living.
  int currentYear = 0;
};

// The facts of one individual's record (its sub-records, as ReadRecordTree gives them), read by
// the LifeFactsReader that the name index uses too (gedcom/life_facts.h). The record is only
// read.
[[nodiscard]] LifeFacts ReadLifeFacts(const RecordNode* record);

// True when the record has a line that begins with the words "RESN PRIVACY" (letters in any
// case). The record is only read.
[[nodiscard]] bool HasResnPrivacy(const RecordNode* record);

// True when the rule presumes the person living: no death line, and no dated event more than
// `rule.years` years before `rule.currentYear` (no dates at all: living).
[[nodiscard]] bool PresumedLiving(const PrivacyRule& rule, const LifeFacts& facts);

// True when the page shows the person as private: the record has a "RESN PRIVACY" line, or the
// page's rule is on and presumes the person living.
[[nodiscard]] bool ShowAsPrivate(const Page& page, bool hasResnPrivacy, const LifeFacts& facts);

// How a page shows one person.
struct PersonPrivacy {
  // Name (and life span) without link, and no section beyond the heading.
  bool isPrivate = false;
  // The name is replaced by the text of "Person.PrivateName" (private people of a page whose
  // rule hides names).
  bool hidesName = false;
  // No life span: the person is private and the rule presumes the person living, so that no
  // year of a living person is shown.
  bool hidesLifespan = false;
};

// The verdict of ShowAsPrivate with what follows from it for the name and the life span.
[[nodiscard]] PersonPrivacy JudgePrivacy(const Page& page, bool hasResnPrivacy,
                                         const LifeFacts& facts);

// JudgePrivacy for a record (only read). The life facts are read only when the page has a rule
// that needs them, so that pages without the rule do no more work than before.
[[nodiscard]] PersonPrivacy JudgeRecord(const Page& page, const RecordNode* record);

// The same for a record whose "RESN PRIVACY" line the caller has already looked for (and may
// have taken out).
[[nodiscard]] PersonPrivacy JudgeRecord(const Page& page, const RecordNode* record,
                                        bool hasResnPrivacy);

// The language key whose text replaces a hidden name.
inline constexpr const char* kPrivateNameKey = "Person.PrivateName";
