// The page bodies that start from one person: the person page with its row of view buttons, and
// the lists of the person's descendants and ancestors, each either names only (one indented line
// per person with a link) or complete (the full person section of everyone).
//
// The lists are walked depth first with a work list of RelativeEntry. Data with loops (a person
// recorded as his own ancestor, families pointing at each other, also across databases) cannot
// make them run away: a person already on the current branch (the same database and identifier
// among the entries that led to it) is written but not followed, and neither is anyone of
// generation kMaxGeneration. Pedigree collapse (one ancestor reached along several lines) is
// listed each time, but a page writes at most `entryLimit` people; a list cut there ends with the
// text of "Tolvar.ListCut".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "gedcom/request_context.h"
#include "render/page.h"

// The deepest generation whose relatives are followed (the requested person is generation 1).
inline constexpr std::uint32_t kMaxGeneration = 128;
// The most people one list writes.
inline constexpr std::uint32_t kRelativeEntryLimit = 100'000;

// The entries of the current branch, from an entry up to the requested person; shared by the
// entries that descend from it.
struct BranchLink {
  const GedcomDatabase* database = nullptr;
  std::string personId;
  std::shared_ptr<const BranchLink> up;
};

// One waiting element of a relative list.
struct RelativeEntry {
  GedcomDatabase* database = nullptr;  // null: the pointer named a database that cannot be opened
  std::string personId;                // of the person or family record
  std::uint32_t generation = 1;        // 1 for the requested person
  std::string label;                   // "1.2.1", "MFF" ... (kLineCapacity at most)
  RecordList record;                   // owned; empty when the record was not found
  bool isFamily = false;               // a family of the person whose entry created it
  bool spouseIsHusband = false;        // family entries: the spouse is the HUSB of the family
  std::shared_ptr<const BranchLink> branch;  // the people above this entry
};

// The person page: a table of four view buttons ("D", "A", "E", "G") and the requested person's
// section with `title` as heading. Consumes the context's person tree.
void WritePersonView(const Page& page, RequestContext& context, std::string_view title);

// The list of descendants: a button to switch between names only and complete, the heading of
// "Person.DirectDescendants", then the requested person (label 1), each of his families in FAMS
// order (names only: with a line for the spouse) and their children in CHIL order (1.1, 1.2 ...
// counted across the families), each followed by his own line. Consumes the context's person.
void WriteDescendants(const Page& page, RequestContext& context, bool complete,
                      std::uint32_t entryLimit = kRelativeEntryLimit);

// The list of ancestors: the mode button, the heading of "Person.AncestorsDirect", then the
// requested person (labelled with the value of his SEX line, "?" without one), the father (label
// + "M") with all his ancestors, then the mother (label + "F") with hers; only the first FAMC line
// of each person counts. Consumes the context's person.
void WriteAncestors(const Page& page, RequestContext& context, bool complete,
                    std::uint32_t entryLimit = kRelativeEntryLimit);
