// The one pass over a GEDCOM file that the name index is built from: for every individual
// record, in file order, what the surname pages show of it and decide by.
//
// The pass walks the file as the page of everyone does (NextIndividual): it stops at the first
// line without a level number (the end of the file, an empty line) or at the level-0 TRLR line,
// and reads each individual's lines as ReadSubTree would place them, without building a tree.
// Files of plain bytes are read in large blocks in which the lines that cannot matter (those of
// levels 2 and deeper other than DATE lines, level-1 lines of other tags) are passed over by
// their first bytes, found 64 bytes at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gedcom/database.h"

// What one individual contributes to the name index.
struct NameRecord {
  std::string id;            // the identifier, at most 23 characters
  std::string name;          // the value of the first NAME line (converted from ANSEL), or empty
  bool hasName = false;      // a NAME line was there (its value may still be empty)
  std::string birthDate;     // the value of the first DATE line below the first BIRT line, or empty
  std::string deathDate;     // the same for the first DEAT line
  bool resnPrivacy = false;  // a line directly below the record begins with "RESN PRIVACY"
  bool hasDeathLine = false;  // a DEAT, BURI or CREM line directly below the record
  // The earliest year named by a DATE line directly below any line of the record other than a
  // change stamp (EarliestYearOfDate); 0 when there is none.
  std::uint32_t earliestEventYear = 0;
};

// Called for each individual; returning false ends the pass early.
using NameRecordVisitor = std::function<bool(const NameRecord&)>;

// How the pass reads the file. The defaults are what the program uses; the others let tests
// compare the two ways of reading and put block ends anywhere.
struct NameScanOptions {
  // Files of plain bytes are read in large blocks straight from the file, and only the lines
  // that can matter are looked at; with this set they are read line by line through the
  // buffered file, as UTF-16 and UTF-32 files always are.
  bool lineReader = false;
  std::size_t blockBytes = 1 << 20;  // bytes per read of the block scan (at least 1024)
  // The widest vectors the block scan classifies bytes with, as far as the processor has them:
  // 64 bytes (AVX-512BW), 32 (AVX2), 16 (SSE2), or below 16 one byte at a time (the way of
  // processors without them); every width gives the same records.
  std::size_t vectorBytes = 64;
  // ScanIndividualNamesInParts cuts the file only where every part holds at least this many
  // bytes: a thread costs more than it saves on a small file.
  std::size_t smallestPart = 8 << 20;
};

// Walks `db` from the start and calls `visit` for every individual. The read position of the
// database's file is restored afterwards. True when the walk reached its end; false when `visit`
// ended it or a read of the system failed (the records visited may then be incomplete). Both ways
// of reading give the same records.
bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit,
                         const NameScanOptions& options = {});

// True when ScanIndividualNamesInParts may cut the file of `db` into parts: a file of plain bytes
// of two smallest parts at least, read by the system's own reads (a replaced read, in tests that
// fail reads by their count, keeps one part).
[[nodiscard]] bool CanScanInParts(const GedcomDatabase& db, const NameScanOptions& options = {});

// How a pass in parts ended.
struct PartedNameScan {
  // As ScanIndividualNames: every part that belongs to the pass was read to its end and no
  // visitor ended it.
  bool completed = false;
  // The parts whose individuals belong to the pass, from the first: a part that a line ended
  // (the level-0 TRLR line, a blank line) is the last. The individuals that later parts handed
  // to their visitors lie behind the end of the pass and are to be dropped.
  std::size_t partsUsed = 0;
};

// The threads that read the parts of a pass in parts, and what they tell of them.
struct NamePartWorkers {
  // Threads that read parts at once, the calling thread among them: each takes the next part
  // not yet taken, in file order, whenever it is free. 0: one for each part.
  std::size_t count = 0;
  // Called on the thread that reads part `part`, as worker `worker` (below the number of
  // threads): `began` before the part's first individual, `ended` after its last (the part read
  // to its end, or ended by a line). False from `ended` fails the pass.
  std::function<void(std::size_t part, std::size_t worker)> began;
  std::function<bool(std::size_t part, std::size_t worker)> ended;
};

// The pass of ScanIndividualNames cut into at most visitors.size() parts, read at once by the
// threads of `workers`: part i hands the individuals that start in it, in file order, to
// visitors[i]. Parts begin at level-0 lines, which end every record, so each part reads as a file
// of its own and together they give what one pass gives. With no more parts than threads the
// parts are about equal in work; with more, the first parts (one per thread) share 70 % of the
// work and the others the rest in equal small parts, so that the threads end close together even
// when one of them is held up. Once a line has ended the pass, no later part is begun. Files the
// block scan cannot read, files too small for two parts of options.smallestPart bytes, and a
// replaced system read (tests) make one part.
[[nodiscard]] PartedNameScan ScanIndividualNamesInParts(
    GedcomDatabase& db, const std::vector<NameRecordVisitor>& visitors,
    const NameScanOptions& options = {}, const NamePartWorkers& workers = {});
