// The name index: a file beside each GEDCOM file ("<base>.NDX") that holds every individual's
// name, life span dates and privacy facts in the order of the surname pages, each surname's people
// in one row, with a directory of the surnames grouped by initial, so that the surname pages (and
// the name search) are written without reading the GEDCOM file. docs/name-index.md describes the
// file byte by byte.
//
// Like the record index it is built when it is missing or stale (names/name_index_build.h), and
// carries the GEDCOM file's modification time. One process at a time builds the index of a
// database; the others wait for it. A process reads the file with positioned reads: the header
// and the initials when it opens it, then only what a page needs (the surnames of one initial,
// the row of one surname). A damaged entry found while reading counts as a failed read of the
// database (AnyDatabaseReadFailed, whose notice the page then shows) and the file is removed, so
// that the next request builds it anew.
//
// Who owns what: a NameIndex owns its open file (or, for an index built in memory, its bytes).
// The texts of a NamePerson are views into a buffer of the call that hands it out and are valid
// only during that visit; NameSurname and NameInitial own their texts.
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
#include "names/name_keys.h"

// One initial of the index: the surnames listed under it are the directory entries
// [firstSurname, firstSurname + surnameCount), which lie in the file at
// [directoryOffset, directoryOffset + directoryBytes).
struct NameInitial {
  InitialClass initialClass = InitialClass::kLetter;
  std::string text;  // the initial's text for letters; empty for the other two classes
  std::uint64_t firstSurname = 0;
  std::uint64_t surnameCount = 0;
  std::uint64_t personCount = 0;
  std::uint64_t directoryOffset = 0;
  std::uint64_t directoryBytes = 0;
};

// One surname of the directory.
struct NameSurname {
  std::string key;      // the folded surname (empty for the people without surname)
  std::string display;  // the surname as the data writes it (a form with small letters when
                        // there is one)
  // Its people: one row of person entries at [peopleOffset, peopleOffset + peopleBytes).
  std::uint64_t peopleOffset = 0;
  std::uint64_t peopleBytes = 0;
  std::uint32_t personCount = 0;
};

// One person as the name index holds it; views valid during the visit that hands it out.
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

// One word of the given names of the index's people (folded), with the people whose given names
// hold it: the postings [firstPosting, firstPosting + postingCount), in the order of the surname
// pages.
struct NameGivenWord {
  std::string word;
  std::uint64_t firstPosting = 0;
  std::uint64_t postingCount = 0;
};

// One person whose given names hold a word: where the person's entry lies, and the privacy facts
// the page judges the person by.
struct NamePosting {
  std::uint64_t entryOffset = 0;
  bool resnPrivacy = false;
  bool hasDeathLine = false;
  std::uint32_t earliestEventYear = 0;
};

struct NameIndex {
  std::string name;        // the file's name; empty for an index built in memory
  ScopedFile file;         // the open file, read with positioned reads
  std::string bytes;       // the whole index, when it was built in memory for this process
  std::uint64_t size = 0;  // bytes of the whole index
  std::uint64_t personCount = 0;
  std::uint64_t surnameCount = 0;
  std::uint64_t peopleEnd = 0;  // the person entries are [kNameIndexHeaderSize, peopleEnd)
  std::vector<NameInitial> initials;
  NameTextForm form = NameTextForm::kUtf8;
  // The postings of the given-name words are [postingsOffset, wordsOffset); the words
  // [wordsOffset, size), wordCount of them.
  std::uint64_t postingsOffset = 0;
  std::uint64_t wordsOffset = 0;
  std::uint64_t wordCount = 0;
};

// How long a request waits by default while another process builds the index: 20 seconds until
// set (tests shorten it).
void SetNameIndexWait(std::uint32_t milliseconds);
[[nodiscard]] std::uint32_t NameIndexWait();

// How a name index is built and waited for; the defaults are what the program uses.
struct NameIndexOptions {
  std::size_t memoryBytes = 24 * 1024 * 1024;  // the people sorted in memory at a time
  std::size_t mergeFanIn = 32;                 // runs of people merged at once
  // How long a request waits while another process builds the index, in milliseconds.
  std::uint32_t waitMilliseconds = NameIndexWait();
};

// How OpenNameIndex came by its index.
enum class NameIndexState {
  kOpened,       // the current index file
  kBuilt,        // built by this call (into the file, or in memory when data/ is read-only)
  kBeingBuilt,   // another process was still building it when the wait ran out: no index
  kUnavailable,  // it could be neither opened nor built (a read error of the GEDCOM file)
};

// The way the surname pages read a database's text (from its character set).
[[nodiscard]] NameTextForm NameTextFormOf(const GedcomDatabase& db);

// The name index of `db`: DataDirectory() + db.name + ".NDX" when it is there, whole, of the
// current layout and carries the GEDCOM file's modification time; otherwise it is built first,
// one process at a time. A process that finds another building it waits up to
// options.waitMilliseconds for the index and then gives up (kBeingBuilt). When nothing can be
// written in the data directory, or the GEDCOM file under its name has been replaced since this
// process opened it, the index is built in memory for this process alone. Null unless the state
// is kOpened or kBuilt. The read position of the database's file is kept.
[[nodiscard]] std::unique_ptr<NameIndex> OpenNameIndex(GedcomDatabase& db,
                                                       const NameIndexOptions& options = {},
                                                       NameIndexState* state = nullptr);

// The initial whose link text is `text` (InitialLinkText; letters in any case); nullopt when
// there is none.
[[nodiscard]] std::optional<std::size_t> FindInitial(const NameIndex& index, std::string_view text);

// The link text of an initial: its letter, "#" for kOther, "-" for kNoSurname.
[[nodiscard]] std::string InitialLinkText(const NameInitial& initial);

// Calls `visit` for each surname of `initial` in order (one read of its directory). False when
// the directory is damaged or `visit` ended the walk.
using NameSurnameVisitor = std::function<bool(const NameSurname&)>;
bool ForEachSurname(const NameIndex& index, const NameInitial& initial,
                    const NameSurnameVisitor& visit);

// The directory entry `i` (below surnameCount) in `*surname`; false when the file does not hold
// it whole.
[[nodiscard]] bool SurnameAt(const NameIndex& index, std::uint64_t i, NameSurname* surname);

// The surname `surname` as a request writes it (any letter case; blanks at either end ignored;
// the empty text finds the people without surname): its number in the directory, and its entry
// in `*found` when given. nullopt when the database has no such surname.
[[nodiscard]] std::optional<std::uint64_t> FindSurname(const NameIndex& index,
                                                       std::string_view surname,
                                                       NameSurname* found = nullptr);

// Calls `visit` for the people of `surname` in the order of the surname page (given names, birth
// year, identifier; people of equal keys in file order), read in one piece. False when an entry
// is damaged or `visit` ended the walk.
using NamePersonVisitor = std::function<bool(const NamePerson&)>;
bool ReadSurnamePeople(const NameIndex& index, const NameSurname& surname,
                       const NamePersonVisitor& visit);

// Every given-name word of the index, in byte order, in `*words`; false when the index does not
// hold them whole (it is then damaged).
[[nodiscard]] bool ReadGivenWords(const NameIndex& index, std::vector<NameGivenWord>* words);

// The postings of `word` in `*postings` (appended); false when the index does not hold them.
[[nodiscard]] bool ReadPostings(const NameIndex& index, const NameGivenWord& word,
                                std::vector<NamePosting>* postings);

// Calls `visit` with the person whose entry begins at `entryOffset`; false when there is no whole
// entry there (the index is then damaged) or `visit` is false.
bool ReadPersonAt(const NameIndex& index, std::uint64_t entryOffset,
                  const NamePersonVisitor& visit);

// Calls `visit` for every person of the index in the order of the surname pages: the surnames as
// the index page lists them, and within each its people as its page lists them (what a search
// over all names would walk; the search page reads the postings of the given-name words
// instead). Reads the people in pieces of about a megabyte.
// False when an entry is damaged or `visit` ended the walk.
bool ForEachPerson(const NameIndex& index, const NamePersonVisitor& visit);
