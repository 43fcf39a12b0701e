// Ordwin databasename: sorts the individuals of a GEDCOM file alphabetically, in place.
#include <array>
#include <csignal>
#include <string_view>

#include "foundation/output_sink.h"
#include "sorter/program_args.h"
#include "sorter/sorter.h"

int main(int argc, char** argv) {
  // A file-size limit must show as a failed write, which the sorter reports and cleans up after,
  // not end the program half way.
  std::signal(SIGXFSZ, SIG_IGN);
  static constexpr std::array<std::string_view, 5> kUsage = {
      "", "Usage: Ordwin databasename", "",
      "This will sort the individuals in a GEDCOM file databasename.ged",
      "into alphabetical order."};
  OutputSink out(kStandardOutputHandle);
  const auto fileName = FileNameOrUsage(argc, argv, kUsage, out);
  if (!fileName) return 1;
  return SortDatabase(*fileName, out) == SortOutcome::kSorted ? 0 : 1;
}
