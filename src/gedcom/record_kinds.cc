/*
 * Classifies GEDCOM lines by looking their tags up in fixed tables. A level-0 text is cut at its
 * first blank and compared with one table to give a record kind, while a fact's tag is looked up
 * in whichever of the person or family tables the caller passes in. Every comparison goes through
 * one whole-tag match that folds the input only, so the tables are written in upper case. The
 * tables are compile-time constants, so nothing has to be set up before a call.
 */
#include "gedcom/record_kinds.h"

#include <array>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"

namespace {

struct KindOfTag {
  std::string_view tag;
  RecordKind kind;
};

// The array size must equal the number of rows: a larger one would add rows with an empty tag,
// which an empty text would match. SUBM and SUBN share a kind, so the result doesn't tell them
// apart.
constexpr std::array<KindOfTag, 11> kRecordKinds = {{
    {"INDI", RecordKind::kIndividual},
    {"FAM", RecordKind::kFamily},
    {"SOUR", RecordKind::kSource},
    {"REPO", RecordKind::kRepository},
    {"NOTE", RecordKind::kNote},
    {"SNOTE", RecordKind::kSharedNote},
    {"OBJE", RecordKind::kMedia},
    {"SUBM", RecordKind::kSubmitter},
    {"SUBN", RecordKind::kSubmitter},
    {"HEAD", RecordKind::kHeader},
    {"TRLR", RecordKind::kTrailer},
}};

constexpr FactShape kEvent = FactShape::kEvent;
constexpr FactShape kAttribute = FactShape::kAttribute;

constexpr std::array<FactKind, 38> kPersonFacts = {{
    {"BIRT", "Event.BIRT", kEvent, false},  {"CHR", "Event.CHR", kEvent, false},
    {"DEAT", "Event.DEAT", kEvent, false},  {"BURI", "Event.BURI", kEvent, false},
    {"CREM", "Event.CREM", kEvent, false},  {"ADOP", "Event.ADOP", kEvent, false},
    {"BAPM", "Event.BAPM", kEvent, false},  {"BARM", "Event.BARM", kEvent, false},
    {"BASM", "Event.BASM", kEvent, false},  {"BLES", "Event.BLES", kEvent, false},
    {"CHRA", "Event.CHRA", kEvent, false},  {"CONF", "Event.CONF", kEvent, false},
    {"FCOM", "Event.FCOM", kEvent, false},  {"ORDN", "Event.ORDN", kEvent, false},
    {"NATU", "Event.NATU", kEvent, false},  {"EMIG", "Event.EMIG", kEvent, false},
    {"IMMI", "Event.IMMI", kEvent, false},  {"CENS", "Event.CENS", kEvent, false},
    {"PROB", "Event.PROB", kEvent, false},  {"WILL", "Event.WILL", kEvent, false},
    {"GRAD", "Event.GRAD", kEvent, false},  {"RETI", "Event.RETI", kEvent, false},
    {"EVEN", "Event.EVEN", kEvent, true},   {"CAST", "Event.CAST", kAttribute, false},
    {"DSCR", "Event.DSCR", kAttribute, false}, {"EDUC", "Event.EDUC", kAttribute, false},
    {"IDNO", "Event.IDNO", kAttribute, false}, {"NATI", "Event.NATI", kAttribute, false},
    {"NCHI", "Event.NCHI", kAttribute, false}, {"NMR", "Event.NMR", kAttribute, false},
    {"OCCU", "Event.OCCU", kAttribute, false}, {"PROP", "Event.PROP", kAttribute, false},
    {"RELI", "Event.RELI", kAttribute, false}, {"RESI", "Event.RESI", kAttribute, false},
    {"SSN", "Event.SSN", kAttribute, false},   {"TITL", "Event.TITL", kAttribute, false},
    {"FACT", "Event.FACT", kAttribute, true},  {"CONL", "Event.CONL", kEvent, false},
}};

// A tag can differ in shape between the two tables: RESI is an event here but an attribute for a
// person.
constexpr std::array<FactKind, 14> kFamilyFacts = {{
    {"MARR", "Event.MARR", kEvent, false}, {"ANUL", "Event.ANUL", kEvent, false},
    {"CENS", "Event.CENS", kEvent, false}, {"DIV", "Event.DIV", kEvent, false},
    {"DIVF", "Event.DIVF", kEvent, false}, {"ENGA", "Event.ENGA", kEvent, false},
    {"MARB", "Event.MARB", kEvent, false}, {"MARC", "Event.MARC", kEvent, false},
    {"MARL", "Event.MARL", kEvent, false}, {"MARS", "Event.MARS", kEvent, false},
    {"RESI", "Event.RESI", kEvent, false}, {"EVEN", "Event.EVEN", kEvent, true},
    {"FACT", "Event.FACT", kAttribute, true}, {"NCHI", "Event.NCHI", kAttribute, false},
}};

constexpr std::array<std::string_view, 6> kEditorIdentifiers = {"RIN", "UID",  "_UID",
                                                                "EXID", "AFN", "_FSFTID"};

}  // namespace

std::string_view LineTag(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(0, blank);
}

// The length check comes first, so that `expected[i]` stays in range and "FAM" (3) fails against
// "FAMS" (4).
bool IsTag(std::string_view tag, std::string_view expected) {
  if (tag.size() != expected.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (AsciiUpper(tag[i]) != expected[i]) return false;
  }
  return true;
}

// An identifier left in front hides the tag: "@I1@ INDI" is cut to "@I1@" and gives kUnknown, as
// does an empty text.
RecordKind RecordKindOf(std::string_view level0Text) {
  const std::string_view tag = LineTag(level0Text);
  for (const KindOfTag& entry : kRecordKinds) {
    if (IsTag(tag, entry.tag)) return entry.kind;
  }
  return RecordKind::kUnknown;
}

bool IsVoidPointer(std::string_view value) { return IsTag(TrimBlanks(value), "@VOID@"); }

std::span<const FactKind> PersonFactKinds() { return kPersonFacts; }

std::span<const FactKind> FamilyFactKinds() { return kFamilyFacts; }

// The loop takes each row by reference because its address is returned; the pointer leads into the
// caller's table and is valid as long as that is.
const FactKind* FindFactKind(std::span<const FactKind> kinds, std::string_view tag) {
  for (const FactKind& kind : kinds) {
    if (IsTag(tag, kind.tag)) return &kind;
  }
  return nullptr;
}

bool IsEditorIdentifierTag(std::string_view tag) {
  for (std::string_view identifier : kEditorIdentifiers) {
    if (IsTag(tag, identifier)) return true;
  }
  return false;
}
