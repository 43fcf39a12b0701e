// Ordwin databasename: sorts the individuals of a GEDCOM file alphabetically, in place.
#include <csignal>

#include "foundation/output_sink.h"
#include "sorter/program_args.h"
#include "sorter/sorter.h"
#include "sorter/transcript.h"

int main(int argc, char** argv) {
  // A file-size limit must show as a failed write, which the sorter reports and cleans up after,
  // not end the program half way.
  std::signal(SIGXFSZ, SIG_IGN);
  OutputSink out(kStandardOutputHandle);
  const std::string arg = GetProgramArgument(argc, argv);
  if (arg.empty()) {
    Say(out, "");
    Say(out, "Usage: Ordwin databasename");
    Say(out, "");
    Say(out, "This will sort the individuals in a GEDCOM file databasename.ged");
    Say(out, "into alphabetical order.");
    return 1;
  }
  return SortDatabase(CompleteFileName(arg), out) == SortOutcome::kSorted ? 0 : 1;
}
