// render_bench DATADIR DATABASE ID LANGDIR ROUNDS: writes the CGI person section of person ID of
// DATADIR/DATABASE.GED (index present, file in the cache) ROUNDS times in one process, each time
// reading the person's record by identifier as a request does, and prints the microseconds per
// section and the records read per section. The cold start it is compared with is timed by
// run.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/output_sink.h"
#include "gedcom/database.h"
#include "localisation/language.h"
#include "render/page.h"
#include "render/person_section.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "Usage: render_bench datadir database id langdir rounds\n");
    return 2;
  }
  std::string directory = argv[1];
  if (!directory.empty() && directory.back() != '/') directory += '/';
  SetDataDirectory(directory);
  SetLanguageDirectory(argv[4]);
  LanguageHandle language = OpenLanguage("Tolvar", "EN");
  GedcomDatabase* db = nullptr;
  if (!OpenDatabase(argv[2], &db)) {
    std::fprintf(stderr, "Cannot open database %s\n", argv[2]);
    return 1;
  }
  const std::string id = argv[3];
  const long rounds = std::max(1L, std::strtol(argv[5], nullptr, 10));
  std::string html;
  std::size_t bytes = 0;
  const auto section = [&] {
    html.clear();
    OutputSink out(&html);
    const Page page{.out = out, .style = kCgiPage, .language = language, .utf8 = db->utf8};
    RecordList person;
    SeekRecord(db, id);
    ReadRecordTree(db, &person);
    DatabaseList databases(db);
    WritePersonSection(page, id, db, &person, "", id, &databases);
    if (!out.Finish()) std::abort();  // a string sink never fails
    bytes = html.size();
  };
  section();  // warms the caches and builds nothing: the index is present
  const std::uint64_t readBefore = db->recordsRead;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) section();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double micros =
      std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(rounds);
  std::printf("%.1f %.1f %zu\n", micros,
              static_cast<double>(db->recordsRead - readBefore) / static_cast<double>(rounds),
              bytes);
  CloseAllDatabases();
  CloseLanguage(&language);
  return 0;
}
