// generator_counts NAME: writes the generated page of the database NAME.GED (in the working
// directory) to /dev/null and prints how much reading one person costs: the record trees read
// from the database, and the block loads and reads from the file system of its block cache, per
// person written. The file is read as Vesmark reads it: through the buffered file's block cache,
// with the walk's summaries of linked people and families.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "generator/static_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: generator_counts databasename\n", stderr);
    return 1;
  }
  GedcomDatabase* db = nullptr;
  SetDataDirectory("");
  SetCharsetRules(CharsetRules::kGenerator);
  if (!OpenDatabase(argv[1], &db)) {
    std::fprintf(stderr, "cannot open %s.GED\n", argv[1]);
    return 1;
  }
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  OutputSink out(nowhere);
  const CacheCounters before = db->file->Counters();
  const std::uint64_t recordsBefore = db->recordsRead;
  const std::uint32_t people = WriteAllPeopleStatic(out, nullptr, *db, nullptr);
  const CacheCounters& after = db->file->Counters();
  const bool written = out.Finish();
  close(nowhere);
  const double n = people == 0 ? 1.0 : static_cast<double>(people);
  std::printf(
      "  %u people: per person %.2f record reads, %.2f block loads, %.2f file reads, "
      "%.2f cache hits%s\n",
      people, static_cast<double>(db->recordsRead - recordsBefore) / n,
      static_cast<double>(after.loads - before.loads) / n,
      static_cast<double>(after.fileReads - before.fileReads) / n,
      static_cast<double>(after.hits - before.hits) / n, written ? "" : " (write failed)");
  CloseAllDatabases();
  return 0;
}
