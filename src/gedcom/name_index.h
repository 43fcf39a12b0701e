// The name index: a file beside each GEDCOM file ("<base>.NDX") that holds every individual's
// surname, name, life span dates and privacy facts, grouped by surname and initial, so that the
// surname pages are written without reading the GEDCOM file. docs/name-index.md describes the
// file byte by byte.
//
// Like the record index, the name index is built when it is missing or stale, in one pass over the
// GEDCOM file and a sort in a fixed amount of memory, under a temporary name that is renamed into
// place once the file is complete; it carries the GEDCOM file's modification time, and an index
// whose time differs is rebuilt. A process maps the file it opened and reads only the parts a page
// needs: the table of initials, the surnames of one initial, the people of one surname.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "gedcom/database.h"
#include "gedcom/name_index_keys.h"
#include "gedcom/name_index_scan.h"
#include "gedcom/name_index_sort.h"

// One initial of the index: the surnames listed under it are the directory entries
// [firstSurname, firstSurname + surnameCount).
struct NameInitial {
  InitialClass initialClass = InitialClass::kLetter;
  std::string text;  // the initial's text for letters; empty for the other two classes
  std::uint64_t firstSurname = 0;
  std::uint64_t surnameCount = 0;
  std::uint64_t personCount = 0;
};

// One surname of the directory. The views point into the mapped file and live as long as the
// NameIndex.
struct NameSurname {
  std::string_view key;           // the folded surname (empty for the people without surname)
  std::string_view display;       // the surname as the data writes it (a form with small letters
                                  // when there is one)
  // Its people lie in ranges of the file, one per sorted run of the build that held any: the
  // range table's entries [firstRange, firstRange + rangeCount) (file offsets of 12-byte entries).
  std::uint64_t firstRange = 0;
  std::uint32_t rangeCount = 0;
  std::uint32_t personCount = 0;
};

// One person of a surname, as the name index holds it; views into the mapped file.
struct NamePerson {
  std::string_view id;
  std::string_view name;  // the NAME value as written (before display form)
  bool hasName = false;
  std::string_view birthDate;  // DATE value of the first BIRT (empty when none)
  std::string_view deathDate;  // DATE value of the first DEAT (empty when none)
  bool resnPrivacy = false;
  bool hasDeathLine = false;
  std::uint32_t earliestEventYear = 0;  // 0: no dated event
};

struct NameIndex {
  std::string name;  // base + ".NDX"
  FileMapping mapping;
  std::uint64_t personCount = 0;
  std::uint64_t surnameCount = 0;
  std::uint64_t rangesOffset = 0;  // the range table: [rangesOffset, rangesEnd)
  std::uint64_t rangesEnd = 0;
  std::uint64_t slotsOffset = 0;  // the table of directory entry offsets
  std::vector<NameInitial> initials;
  NameTextForm form = NameTextForm::kUtf8;
};

// How a name index is built; the defaults are what the program uses.
struct NameIndexOptions {
  NameSortLimits limits;  // shared by the threads of the pass
  // Threads that read the parts of a large file at once, and the parts it is cut into (the
  // first one per thread large, the rest small: ScanIndividualNamesInParts).
  std::size_t threads = 2;
  std::size_t parts = 10;
  NameScanOptions scan;
};

// The way the surname pages read a database's text (from its character set).
[[nodiscard]] NameTextForm NameTextFormOf(const GedcomDatabase& db);

// The name index of `db`: opens DataDirectory() + db.name + ".NDX" when it is there, whole, and
// carries the GEDCOM file's modification time; otherwise builds it first. Null when it could be
// neither opened nor built (a directory where nothing can be written, a read error of the
// GEDCOM file). The read position of the database's file is kept.
[[nodiscard]] std::unique_ptr<NameIndex> OpenNameIndex(GedcomDatabase& db,
                                                       const NameIndexOptions& options = {});

// Builds the name index of `db` into `ndxName` (a temporary file beside it, renamed into place
// when complete and stamped with the GEDCOM file's modification time as it was before the pass).
// True when the new file is in place (or, when the rename failed, at least complete under its
// temporary name, which is removed); no temporary file is left behind either way.
bool BuildNameIndex(GedcomDatabase& db, const std::string& ndxName,
                    const NameIndexOptions& options = {});

// The directory entry `i` (below surnameCount); false when the file does not hold it whole.
[[nodiscard]] bool SurnameAt(const NameIndex& index, std::uint64_t i, NameSurname* surname);

// The directory entry of the surname `surname` as a request writes it (any letter case; blanks
// at either end ignored); the empty text finds the people without surname. nullopt when the
// database has no such surname.
[[nodiscard]] std::optional<std::uint64_t> FindSurname(const NameIndex& index,
                                                       std::string_view surname);

// The initial whose text is `text` (as InitialOf gives it: "#" names the class kOther, "-" the
// people without surname); nullopt when there is none.
[[nodiscard]] std::optional<std::size_t> FindInitial(const NameIndex& index, std::string_view text);

// The link text of an initial: its letter, "#" for kOther, "-" for kNoSurname.
[[nodiscard]] std::string InitialLinkText(const NameInitial& initial);

// Calls `visit` for the people of `surname` in the index's order (given names, birth year,
// identifier; people of equal keys in file order): the people of its ranges, each range in that
// order, merged. False when an entry is damaged or `visit` ended the walk.
using NamePersonVisitor = std::function<bool(const NamePerson&)>;
bool ReadSurnamePeople(const NameIndex& index, const NameSurname& surname,
                       const NamePersonVisitor& visit);
