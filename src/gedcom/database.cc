#include "gedcom/database.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/charset.h"
#include "gedcom/escapes.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/index_entry.h"

namespace {

std::string& DataDirectorySetting() {
  static std::string directory = "data/";
  return directory;
}

CharsetRules& CharsetRulesSetting() {
  static CharsetRules rules = CharsetRules::kCgi;
  return rules;
}

// A header's character-set name that says the text is Unicode, kept as written by the
// generator's rules, or the name under which the CGI program declares it.
bool IsUnicodeCharsetName(std::string_view name) {
  return name == "UTF-8" || name == "UNICODE" || name == "UTF-16" || name == "UTF16";
}

// The open-database list, in the order the databases were opened.
std::vector<std::unique_ptr<GedcomDatabase>>& OpenDatabases() {
  static std::vector<std::unique_ptr<GedcomDatabase>> databases;
  return databases;
}

// True once a database could not be opened for want of file handles, or a file read for a page
// was found damaged (AnyDatabaseReadFailed).
bool& HandlesRanOut() {
  static bool ranOut = false;
  return ranOut;
}

// The name as the list and the file names use it: up to its first 0 character, cut to the line
// capacity, letters A to Z made a to z.
std::string NormalName(std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  std::string normal(CutToCapacity(name, kLineCapacity));
  LowerCaseAscii(normal);
  return normal;
}

// The rest of a level-0 line text behind its identifier ("@id@") and the spaces after it.
std::string_view BehindIdentifier(std::string_view text, std::string_view id) {
  std::string_view rest = text.substr(id.size() + 2);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest;
}

// Reads the line at the current position; true when it is the level-0 line of record `id`.
bool AtRecordLine(BufferedFile& file, std::string_view id, std::string* line) {
  if (ReadGedcomLine(file, line) != 0) return false;
  const std::optional<std::string_view> lineId = LineIdentifier(*line);
  return lineId && SameIdentifier(*lineId, id);
}

// The text of a record's level-0 line `line` behind its identifier ("SOUR", "NOTE First line"),
// converted and decoded as the record's other lines are.
void KeepRecordText(const GedcomDatabase& db, std::string_view line, std::string* recordText) {
  const std::optional<std::string_view> lineId = LineIdentifier(line);
  recordText->assign(lineId ? BehindIdentifier(line, *lineId) : line);
  if (db.ansel) AnselToUtf8(recordText);
  DecodeValueEscapes(recordText, db.gedcom7);
}

}  // namespace

void SetDataDirectory(std::string_view directory) { DataDirectorySetting() = directory; }

const std::string& DataDirectory() { return DataDirectorySetting(); }

void SetCharsetRules(CharsetRules rules) { CharsetRulesSetting() = rules; }

bool OpenDatabase(std::string_view name, GedcomDatabase** db, std::string* fileName) {
  *db = nullptr;
  const std::string normal = NormalName(name);
  const std::string base = DataDirectory() + normal;
  if (fileName != nullptr) *fileName = base + ".GED";
  if (!IsNameInsideFolder(normal)) return false;
  for (const auto& open : OpenDatabases()) {
    if (open->name == normal) {
      *db = open.get();
      return true;
    }
  }
  auto handle = std::make_unique<GedcomDatabase>();
  handle->name = normal;
  handle->file = OpenBufferedFile(base + ".GED", true);
  if (!IsBufferedFileOpen(handle->file.get())) {
    if (errno == EMFILE || errno == ENFILE) HandlesRanOut() = true;
    return false;
  }
  handle->index = OpenIndex(*handle->file, base);
  const CharsetInfo charset = DetectCharset(*handle->file, CharsetRulesSetting());
  handle->charsetName = charset.charsetName;
  handle->ansel = charset.ansel;
  handle->gedcom7 = charset.gedcom7;
  handle->utf8 = charset.ansel || handle->file->Encoding() != StreamEncoding::Bytes ||
                 IsUnicodeCharsetName(charset.charsetName);
  *db = handle.get();
  OpenDatabases().push_back(std::move(handle));
  return true;
}

void CloseDatabase(GedcomDatabase** db) {
  if (*db == nullptr) return;
  auto& databases = OpenDatabases();
  std::erase_if(databases, [db](const auto& open) { return open.get() == *db; });
  *db = nullptr;
}

void CloseAllDatabases() {
  OpenDatabases().clear();
  HandlesRanOut() = false;
}

std::size_t OpenDatabaseCount() { return OpenDatabases().size(); }

void NoteDatabaseReadFailed() { HandlesRanOut() = true; }

bool AnyDatabaseReadFailed() {
  return HandlesRanOut() ||
         std::any_of(OpenDatabases().begin(), OpenDatabases().end(), [](const auto& db) {
           return (db->file != nullptr && db->file->ReadFailed()) ||
                  (db->index != nullptr && db->index->readFailed);
         });
}

std::string GetCharsetName(const GedcomDatabase* db) {
  return db != nullptr ? db->charsetName : std::string();
}

void WriteDatabaseName(OutputSink& out, const GedcomDatabase& db) {
  WriteHtmlAttribute(out, db.name);
}

bool DeliversUtf8(const GedcomDatabase& db) { return db.utf8; }

SysPos GetDatabasePosition(const GedcomDatabase& db) { return db.file->GetPosition(); }

void SetDatabasePosition(GedcomDatabase& db, SysPos position) { db.file->SetPosition(position); }

bool SeekRecord(GedcomDatabase* db, std::string_view id, std::string* recordText) {
  if (db == nullptr) return false;
  std::string line;
  // The empty identifier (the first individual) has no key: it is always searched.
  if (!id.empty()) {
    if (LookupRecord(*db->index, id)) {
      // The index is trusted only when it leads to the record's own level-0 line: after the
      // GEDCOM file has changed, a stored position can land inside a record or on another
      // record's line. Such an index is wrong for other records too.
      if (AtRecordLine(*db->file, id, &line)) {
        if (recordText != nullptr) KeepRecordText(*db, line, recordText);
        return true;
      }
      DiscardIndex(*db->index);
    } else if (db->index->current || db->index->readFailed) {
      // An index built from the file as it is now lists every record: this one is not there.
      // Keeping the index matters: requests for missing people must not rebuild it each time.
      // After a failed read of the index the record is not searched for either: the page ends
      // with the read-failed notice rather than a search of the whole file per record.
      db->file->SetPosition(db->file->BufferedFileSize());
      return false;
    }
  }
  if (ScanForRecord(*db, id, recordText)) return true;
  // The search may have stopped at an empty line in the middle of the file; the lines behind it
  // belong to no requested record.
  db->file->SetPosition(db->file->BufferedFileSize());
  return false;
}

bool ScanForRecord(GedcomDatabase& db, std::string_view id, std::string* recordText) {
  BufferedFile& file = *db.file;
  file.SetPosition(file.StartOfData());
  std::string line;
  for (;;) {
    const std::uint32_t level = ReadGedcomLine(file, &line);
    if (line.empty() || line.front() == kEndOfFileMark) return false;
    if (level != 0) continue;
    const std::optional<std::string_view> lineId = LineIdentifier(line);
    if (!lineId) continue;
    if (id.empty() ? StartsWithTag(BehindIdentifier(line, *lineId), "INDI")
                   : SameIdentifier(*lineId, id)) {
      if (recordText != nullptr) KeepRecordText(db, line, recordText);
      return true;
    }
  }
}

void ReadRecordTree(GedcomDatabase* db, RecordList* tree) {
  FreeTree(tree);
  if (db == nullptr) return;
  ++db->recordsRead;
  std::string line;
  std::uint32_t level = ReadConvertedLine(*db->file, &line, db->ansel);
  ReadSubTree(*db->file, tree, 1, &level, db->ansel, &line, kRecordTreeLines);
  DecodeTreeEscapes(tree->get(), db->gedcom7);
}

RecordList ReadRecordById(GedcomDatabase* db, std::string_view id) {
  RecordList record;
  if (db == nullptr) return record;
  SeekRecord(db, id);
  ReadRecordTree(db, &record);
  return record;
}

RecordList LoadRecordById(GedcomDatabase* db, std::string_view id) {
  if (db == nullptr) return nullptr;
  std::string line;
  // A key the index lacks is a pointer to a missing record, which says nothing against the index.
  if (!LookupRecord(*db->index, id)) return nullptr;
  if (!AtRecordLine(*db->file, id, &line)) {
    DiscardIndex(*db->index);
    return nullptr;
  }
  std::string text;
  KeepRecordText(*db, line, &text);
  RecordList record = NewRecordNode(text);
  ReadRecordTree(db, &record->children);
  return record;
}

void ReadFirstLine(GedcomDatabase& db, std::uint32_t* level, std::string* line) {
  db.file->SetPosition(db.file->StartOfData());
  *level = ReadGedcomLine(*db.file, line);
}

bool NextIndividual(GedcomDatabase& db, std::string* id, RecordList* tree, std::uint32_t* level,
                    std::string* line) {
  FreeTree(tree);
  for (;;) {
    if (*level == NoLevel) return false;
    if (*level == 0 && StartsWithTag(*line, "TRLR")) return false;
    if (*level == 0) {
      if (const std::optional<std::string_view> individual = IndividualIdOfLine(*line)) {
        id->assign(*individual);
        *level = ReadConvertedLine(*db.file, line, db.ansel);
        ReadSubTree(*db.file, tree, 1, level, db.ansel, line, kRecordTreeLines);
        DecodeTreeEscapes(tree->get(), db.gedcom7);
        return true;
      }
    }
    *level = ReadGedcomLine(*db.file, line);
  }
}
