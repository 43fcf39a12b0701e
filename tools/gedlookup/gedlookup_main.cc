// gedlookup DATADIR DATABASE ID: opens DATADIR/DATABASE.GED as the CGI program opens a database
// (building its index when missing), reads the record ID and prints its first NAME line as
// "NAME <value>". Exit status 0 when it printed a name, 1 when the person or its name is not
// there, 2 when the database cannot be opened, 3 on a usage error.
#include <string>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "gedcom/record_tree.h"

int main(int argc, char** argv) {
  OutputSink out(kStandardOutputHandle);
  if (argc != 4) {
    out.WriteLine("Usage: gedlookup datadir database id");
    return out.Finish() ? 3 : 4;
  }
  std::string directory = argv[1];
  if (!directory.empty() && directory.back() != '/') directory += '/';
  SetDataDirectory(directory);
  GedcomDatabase* db = nullptr;
  std::string fileName;
  if (!OpenDatabase(argv[2], &db, &fileName)) {
    out.WriteLine("Cannot open file " + fileName);
    return out.Finish() ? 2 : 4;
  }
  RecordList person;
  SeekRecord(db, argv[3]);
  ReadRecordTree(db, &person);
  std::string name;
  const bool found = FindSubRecordText("NAME", person.get(), &name);
  if (found) out.WriteLine("NAME " + name);
  CloseAllDatabases();
  if (!out.Finish()) return 4;
  return found ? 0 : 1;
}
