// The privacy rule: which people a page shows as private.
#include "render/privacy_rule.h"

#include "render/page.h"

namespace {

// The verdict for a person private by its own line (`resn`) or presumed `living` by `rule`.
PersonPrivacy Verdict(const PrivacyRule* rule, bool resn, bool living) {
  PersonPrivacy verdict;
  verdict.isPrivate = resn || living;
  // Hiding names needs a rule, but being private does not: without one, a RESN person is private
  // and keeps the name. The life span goes only with `living`, so a RESN person with a death line
  // keeps the years.
  verdict.hidesName = verdict.isPrivate && rule != nullptr && rule->hideNames;
  verdict.hidesLifespan = living;
  return verdict;
}

}  // namespace

LifeFacts ReadLifeFacts(const RecordNode* record) {
  LifeFactsReader reader;
  for (const RecordNode* line = record; line != nullptr; line = line->next.get()) {
    // Each line is followed at once by its direct children, in record order; deeper levels are not
    // passed on.
    reader.LevelOne(line->text);
    for (const RecordNode* child = line->children.get(); child != nullptr;
         child = child->next.get()) {
      reader.LevelTwo(child->text);
    }
  }
  return reader.Facts();
}

bool HasResnPrivacy(const RecordNode* record) {
  for (const RecordNode* line = record; line != nullptr; line = line->next.get()) {
    if (IsResnPrivacyLine(line->text)) return true;
  }
  return false;
}

bool PresumedLiving(const PrivacyRule& rule, const LifeFacts& facts) {
  if (facts.hasDeathLine) return false;
  if (facts.earliestEventYear == 0) return true;
  // With `currentYear` 2024 and `years` 100, an earliest event in 1924 still counts as living (100
  // <= 100) and one in 1923 does not (101). An unknown current year of 0 makes the difference
  // negative, hence living.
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
  // The order of the tests matters: the null test guards the dereference, and the record is walked
  // only when the living rule is on.
  return Verdict(rule, hasResnPrivacy,
                 rule != nullptr && rule->livingRule && PresumedLiving(*rule, ReadLifeFacts(record)));
}
