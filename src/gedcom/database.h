// The database handle: one GEDCOM file opened by name, with its record index and what its header
// says about the character set; finding records by identifier, reading them as record trees, and
// walking through all individuals in file order.
//
// Databases are kept in one process-wide list of open handles, so that every part of a run that
// names the same database (a request, pointers into other databases) shares one handle. The
// read position of a database's GEDCOM file is shared by everything that reads from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"
#include "gedcom/buffered_file.h"
#include "gedcom/charset.h"
#include "gedcom/record_index.h"
#include "gedcom/record_tree.h"

struct GedcomDatabase {
  std::unique_ptr<BufferedFile> file;  // the GEDCOM file, opened with encoding detection
  std::string name;                    // the name as requested, letters A to Z made a to z
  std::string charsetName;             // the character set pages declare; empty when none
  std::unique_ptr<RecordIndex> index;  // the record index
  bool ansel = false;                  // record lines are converted from ANSEL as they are read
  bool utf8 = false;                   // the text delivered is UTF-8 (DeliversUtf8)
  bool gedcom7 = false;                // the header says GEDCOM 7.x (escapes.h)
  std::uint64_t recordsRead = 0;       // record trees read (ReadRecordTree), for benchmarks
};

// Where database files lie: the directory put in front of the database name as it is ("data/"
// until set, the CGI program's data directory; the empty text means the working directory, as
// the static generator opens them; a directory should end with "/"). Set once at start-up,
// before any database is opened; tests point it at a temporary directory.
void SetDataDirectory(std::string_view directory);
[[nodiscard]] const std::string& DataDirectory();

// How the header's character-set names are declared for databases opened from now on
// (CharsetRules::kCgi until set; charset.h). Set once at start-up, beside the data directory.
void SetCharsetRules(CharsetRules rules);

// Opens the database `name` (the text up to its first 0 character, cut to kLineCapacity, letters
// A to Z taken as a to z) and gives it in `*db`, or the handle already open under that name. The
// GEDCOM file is DataDirectory() + name + ".GED"; its index is opened or built, its header's
// character set detected under the rules set with SetCharsetRules. The handle belongs to the
// open-database list until CloseDatabase or CloseAllDatabases; callers never free it. False when
// the name could leave the data directory (IsNameInsideFolder) or the file cannot be opened: `*db`
// is null then.
// `*fileName` (when given) receives the GEDCOM file name tried, for the generator's message.
[[nodiscard]] bool OpenDatabase(std::string_view name, GedcomDatabase** db,
                                std::string* fileName = nullptr);

// Removes the database from the list, closes its files (the index file stays on disk) and frees
// it; `*db` becomes null. Every other holder of the handle loses it too. Nothing when null.
void CloseDatabase(GedcomDatabase** db);

// Closes every open database (the end of a run, and between tests).
void CloseAllDatabases();

// The number of open databases.
[[nodiscard]] std::size_t OpenDatabaseCount();

// True when a read of the system failed on the GEDCOM file of an open database: its readers then
// found an early end, so what a page shows of it may be cut short. Also true when a read of its
// record index failed (the index was cut short or the disk failed under the process): its later
// lookups find nothing (record_index.h). Also true once a database could not be opened
// because the process had no file handles left (a page of hundreds of linked databases): the
// page then lacks that database's people without any other sign. CloseAllDatabases forgets it.
[[nodiscard]] bool AnyDatabaseReadFailed();

// Makes AnyDatabaseReadFailed true until CloseAllDatabases: a file read for a page (the name
// index) was found damaged or cut short, so that the page may lack what it should show.
void NoteDatabaseReadFailed();

// The database's charsetName (empty for null).
[[nodiscard]] std::string GetCharsetName(const GedcomDatabase* db);

// Writes the database's name into a page, with "&", "<", ">" and the double quote as character
// references (the name comes from a request or a pointer), so it may stand in text or in a
// quoted attribute.
void WriteDatabaseName(OutputSink& out, const GedcomDatabase& db);

// True when the text this database delivers is UTF-8: a UTF-16 or UTF-32 file, an ANSEL file
// (converted as it is read), or a header that declares UTF-8 or a Unicode set. Pages count the
// characters of names by it.
[[nodiscard]] bool DeliversUtf8(const GedcomDatabase& db);

// The read position of the GEDCOM file, to save and restore around reads that move it.
[[nodiscard]] SysPos GetDatabasePosition(const GedcomDatabase& db);
void SetDatabasePosition(GedcomDatabase& db, SysPos position);

// Saves the read position of a database's GEDCOM file and restores it when it goes out of scope:
// a walk through a database (NextIndividual) holds one around each person it writes, since
// writing a person reads other records of the same file. The database must outlive the guard.
class ReadPositionGuard {
 public:
  explicit ReadPositionGuard(GedcomDatabase& db) : db_(db), saved_(GetDatabasePosition(db)) {}
  ~ReadPositionGuard() { SetDatabasePosition(db_, saved_); }
  ReadPositionGuard(const ReadPositionGuard&) = delete;
  ReadPositionGuard& operator=(const ReadPositionGuard&) = delete;

 private:
  GedcomDatabase& db_;
  SysPos saved_;
};

// Positions the GEDCOM file right behind the level-0 line of the record with identifier `id`
// (cut to 23 characters; letters compared as upper case), so that the next ReadRecordTree gives
// that record's lines. Looks in the index first and accepts what it finds only when the line
// there is a level-0 line carrying `id`; otherwise the index is discarded (and rebuilt by the next
// lookup) and the file is searched from the start (ScanForRecord). A key that a current index
// (record_index.h) lacks is not in the file: no search, and the index stays. A key that an index
// of doubtful age lacks is searched for, and the index stays too. An empty `id` means the first
// individual of the file; it is always searched for, without the index. True when the record was
// found; when not, the file is positioned at its end, so that the next ReadRecordTree gives the
// empty list. Nothing happens for null. When the record was found and `recordText` is given, it
// receives the text of the record's level-0 line behind the identifier ("INDI", "SOUR",
// "NOTE First line"), converted and decoded as ReadRecordTree gives the lines below it.
bool SeekRecord(GedcomDatabase* db, std::string_view id, std::string* recordText = nullptr);

// Searches the file from the start for the level-0 line of record `id` (see SeekRecord) and stops
// behind it: true. False when a line with empty text, or the end of the file, comes first; the
// position is then behind that line.
bool ScanForRecord(GedcomDatabase& db, std::string_view id, std::string* recordText = nullptr);

// The most lines a record tree read here holds (placeholders for skipped levels included). The
// lines of a longer record after those are read past and left out, as the line readers cut long
// lines: a record of a million lines must not hold a page's memory many times over, and no real
// record comes near this.
inline constexpr std::uint64_t kRecordTreeLines = 100'000;

// Reads the next line and all following lines of level 1 and deeper into `*tree` (replacing what
// it held): the sub-records of the record whose level-0 line was read last, at most
// kRecordTreeLines of them. Record content is converted from ANSEL when the header says so, and
// the "@@" escapes of the values are read as the file's version writes them (DecodeTreeEscapes).
// The empty list for null.
void ReadRecordTree(GedcomDatabase* db, RecordList* tree);

// The sub-records of record `id` (SeekRecord, then ReadRecordTree); the empty list when it is not
// there or `db` is null. Moves the database's read position.
[[nodiscard]] RecordList ReadRecordById(GedcomDatabase* db, std::string_view id);

// The record `id` found through the index alone (no sequential search), as one node whose text is
// the level-0 line without the "@" signs, the identifier and the spaces behind them (for example
// "NOTE First line" or "INDI") and whose children are the record's sub-records; escapes are
// decoded in both as ReadRecordTree decodes them. The empty list
// when the index lacks the key, or does not lead to a level-0 line carrying `id` (the index is
// then discarded).
[[nodiscard]] RecordList LoadRecordById(GedcomDatabase* db, std::string_view id);

// Rewinds the file and reads its first line: the start of a walk with NextIndividual.
void ReadFirstLine(GedcomDatabase& db, std::uint32_t* level, std::string* line);

// Continues a walk from the line in `*level`/`*line` to the next individual record: true with its
// identifier (23 characters at most) in `*id` and its sub-records (at most kRecordTreeLines) in
// `*tree` (escapes decoded as ReadRecordTree decodes them); `*level`/`*line` then hold the line
// after the record. False, with the empty tree, at a line without level (the end of the file, an
// empty line) or at the level-0 TRLR line. Lines passed over are not converted from ANSEL.
bool NextIndividual(GedcomDatabase& db, std::string* id, RecordList* tree, std::uint32_t* level,
                    std::string* line);
