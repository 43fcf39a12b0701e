// The one pass over a GEDCOM file that the name index is built from: for every individual record,
// in file order, what the surname pages show of it and decide by.
//
// The pass walks the file as the page of everyone does (NextIndividual): it stops at the first
// line without a level number (the end of the file, an empty line) or at the level-0 TRLR line,
// and reads each individual's lines as the record tree would place them, without building a
// tree. The lines come from the database's buffered file, whose read-ahead reads a pass through
// the file in large pieces and whose line ends are found for many bytes at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gedcom/database.h"
#include "gedcom/life_facts.h"

// What one individual contributes to the name index.
struct NameRecord {
  std::string id;            // the identifier, at most 23 characters
  std::string name;          // the value of the first NAME line (converted from ANSEL), or empty
  bool hasName = false;      // a NAME line was there (its value may still be empty)
  std::string birthDate;     // the value of the first DATE line below the first BIRT line, or empty
  std::string deathDate;     // the same for the first DEAT line
  bool resnPrivacy = false;  // a line directly below the record begins with "RESN PRIVACY"
  LifeFacts life;            // read by the LifeFactsReader the pages use (gedcom/life_facts.h)
};

// Called for each individual; returning false ends the pass early.
using NameRecordVisitor = std::function<bool(const NameRecord&)>;

// Walks `db` from the start and calls `visit` for every individual. The read position of the
// database's file is kept. True when the walk reached its end; false when `visit` ended it or a
// read of the system failed (the records visited may then be incomplete).
bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit);
