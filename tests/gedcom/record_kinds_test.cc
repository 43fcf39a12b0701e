/*
 * Pins down how GEDCOM tags are classified: the record kind of a level 0 line, the void pointer,
 * the fact tables for persons and families, and the identifier tags hidden from view. The cases
 * share nothing; each calls lookups that ignore letter case but compare whole tags, so near misses
 * such as FAMS, DI or RINX stand beside the tags they resemble. A lookup without a match gives
 * kUnknown, null or false.
 */
#include "gedcom/record_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(RecordKinds, KindOfLevel0Line) {
  const struct {
    std::string_view text;
    RecordKind kind;
  } cases[] = {
      {"INDI", RecordKind::kIndividual},       {"indi", RecordKind::kIndividual},
      {"FAM", RecordKind::kFamily},            {"FAMS", RecordKind::kUnknown},
      {"SOUR", RecordKind::kSource},           {"REPO", RecordKind::kRepository},
      {"NOTE First line", RecordKind::kNote},  {"SNOTE Shared text", RecordKind::kSharedNote},
      {"OBJE", RecordKind::kMedia},            {"SUBM", RecordKind::kSubmitter},
      {"HEAD", RecordKind::kHeader},           {"TRLR", RecordKind::kTrailer},
      {"_LOC", RecordKind::kUnknown},          {"", RecordKind::kUnknown},
      {"INDIVIDUAL", RecordKind::kUnknown},
  };
  // Only the text up to the first blank decides, so "NOTE First line" is a note while "INDIVIDUAL"
  // does not count as INDI.
  for (const auto& c : cases) EXPECT_EQ(RecordKindOf(c.text), c.kind) << c.text;
}

TEST(RecordKinds, VoidPointer) {
  EXPECT_TRUE(IsVoidPointer("@VOID@"));
  EXPECT_TRUE(IsVoidPointer("@void@"));
  // Blanks around the pointer are ignored, but both @ signs must be there, as "VOID" below shows.
  EXPECT_TRUE(IsVoidPointer(" @VOID@ "));
  EXPECT_FALSE(IsVoidPointer("@VOID1@"));
  EXPECT_FALSE(IsVoidPointer("@I1@"));
  EXPECT_FALSE(IsVoidPointer("VOID"));
  EXPECT_FALSE(IsVoidPointer(""));
}

TEST(RecordKinds, FactsAreFoundByWholeTag) {
  const FactKind* bapm = FindFactKind(PersonFactKinds(), "bapm");
  ASSERT_NE(bapm, nullptr);
  EXPECT_EQ(bapm->labelKey, "Event.BAPM");
  EXPECT_EQ(bapm->shape, FactShape::kEvent);
  const FactKind* occu = FindFactKind(PersonFactKinds(), "OCCU");
  ASSERT_NE(occu, nullptr);
  EXPECT_EQ(occu->shape, FactShape::kAttribute);
  EXPECT_TRUE(FindFactKind(PersonFactKinds(), "EVEN")->labelFromType);
  EXPECT_TRUE(FindFactKind(FamilyFactKinds(), "FACT")->labelFromType);
  // Whole tags only: the design's prefix matching would take DIVF for DIV.
  EXPECT_EQ(FindFactKind(FamilyFactKinds(), "DIVF")->tag, "DIVF");
  EXPECT_EQ(FindFactKind(FamilyFactKinds(), "DI"), nullptr);
  EXPECT_EQ(FindFactKind(PersonFactKinds(), "MARR"), nullptr);
  EXPECT_NE(FindFactKind(FamilyFactKinds(), "ENGA"), nullptr);
}

TEST(RecordKinds, EveryFactHasItsOwnTagAndAKeyOfItsTag) {
  for (auto kinds : {PersonFactKinds(), FamilyFactKinds()}) {
    // A new set for each list: a tag must be unique within its list but may stand in both.
    std::set<std::string_view> tags;
    for (const FactKind& kind : kinds) {
      // insert() gives false in .second for a tag already seen, which exposes a duplicate table
      // entry.
      EXPECT_TRUE(tags.insert(kind.tag).second) << kind.tag;
      EXPECT_EQ(kind.labelKey, "Event." + std::string(kind.tag));
    }
  }
}

TEST(RecordKinds, EditorIdentifiersAreHidden) {
  for (std::string_view tag : {"RIN", "UID", "_UID", "EXID", "AFN", "_FSFTID", "rin"}) {
    EXPECT_TRUE(IsEditorIdentifierTag(tag)) << tag;
  }
  for (std::string_view tag : {"REFN", "RINX", "_UIDX", "NAME", ""}) {
    EXPECT_FALSE(IsEditorIdentifierTag(tag)) << tag;
  }
}
