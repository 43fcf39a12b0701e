// Record kinds: what a level-0 record is (a person, a family, a source …) and which events and
// attributes a person or a family can hold, with the language key of each one's label.
//
// This is the one place where the renderer, the record pages and the readers of GEDCOM 5.5.1 and
// 7.0 learn the kinds of records and facts: a page that needs to know whether a pointer leads to a
// source, or how to label a BAPM line, asks here instead of keeping a list of its own. Tags are
// compared whole (the text up to the first blank), letters a to z folded to upper case; unlike the
// design's prefix matching, "FAM" is not "FAMS" here.
#pragma once

#include <span>
#include <string_view>

// The kinds of level-0 records of GEDCOM 5.5.1 and 7.0.
enum class RecordKind {
  kIndividual,  // INDI
  kFamily,      // FAM
  kSource,      // SOUR
  kRepository,  // REPO
  kNote,        // NOTE (5.5.1's note record)
  kSharedNote,  // SNOTE (7.0's shared note record)
  kMedia,       // OBJE
  kSubmitter,   // SUBM, SUBN
  kHeader,      // HEAD
  kTrailer,     // TRLR
  kUnknown,     // anything else, user-defined records among them
};

// The tag of a line text: everything up to its first blank (the whole text when it has none).
// "NOTE First line" gives "NOTE"; the view points into `text`.
[[nodiscard]] std::string_view LineTag(std::string_view text);

// True when `tag` is `expected`, letters a to z compared as upper case, and not merely begins with
// it. `expected` is written in upper case.
[[nodiscard]] bool IsTag(std::string_view tag, std::string_view expected);

// The kind of a record from the text of its level-0 line without the identifier, as
// LoadRecordById gives it ("INDI", "NOTE First line", "SNOTE Text"). kUnknown for anything else.
[[nodiscard]] RecordKind RecordKindOf(std::string_view level0Text);

// The GEDCOM 7.0 pointer to nothing: "@VOID@" (letters folded), with blanks around it allowed. A
// line whose value is this points to no record: never a link, never a lookup.
[[nodiscard]] bool IsVoidPointer(std::string_view value);

// How a fact's line is written.
enum class FactShape {
  kEvent,      // "Label: date place"; the line's own value is at most "Y" (it happened)
  kAttribute,  // "Label: value date place"; the value is the attribute (an occupation, a title)
};

// One event or attribute a record can hold.
struct FactKind {
  std::string_view tag;       // the GEDCOM tag, upper case
  std::string_view labelKey;  // language key of the label ("Event.ADOP"), text "Adoption: "
  FactShape shape;
  // EVEN and FACT: the label is the value of the fact's TYPE line when it has one; labelKey is the
  // fallback.
  bool labelFromType;
};

// The events and attributes of an individual in GEDCOM 5.5.1 and 7.0 (those the design writes
// itself, BIRT, CHR, DEAT and the others, included: a second BIRT is written from here).
[[nodiscard]] std::span<const FactKind> PersonFactKinds();

// The events and attributes of a family in GEDCOM 5.5.1 and 7.0.
[[nodiscard]] std::span<const FactKind> FamilyFactKinds();

// The fact of the given kinds whose tag is `tag` (IsTag), null when none.
[[nodiscard]] const FactKind* FindFactKind(std::span<const FactKind> kinds, std::string_view tag);

// True for the identifiers only editors use, never shown on a page: RIN, UID, _UID, EXID, AFN,
// _FSFTID.
[[nodiscard]] bool IsEditorIdentifierTag(std::string_view tag);
