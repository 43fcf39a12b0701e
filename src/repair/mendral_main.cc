// Mendral gedfilename: repairs in place the errors a certain genealogy editor writes into
// GEDCOM files.
#include <csignal>

#include "foundation/output_sink.h"
#include "repair/repair.h"
#include "sorter/program_args.h"
#include "sorter/transcript.h"

int main(int argc, char** argv) {
  // A file-size limit must show as a failed write, which is reported and cleaned up after, not
  // end the program half way.
  std::signal(SIGXFSZ, SIG_IGN);
  OutputSink out(kStandardOutputHandle);
  const std::string arg = GetProgramArgument(argc, argv);
  if (arg.empty()) {
    Say(out, "");
    Say(out, "Usage: Mendral gedfilename");
    Say(out, "");
    Say(out, "Run this after using GenealogyJ.  It will repair some");
    Say(out, "errors that GenealogyJ has inserted into the GEDCOM file.");
    return 1;
  }
  const std::string charset = ReadReplacementCharset();
  return RepairDatabase(CompleteFileName(arg), charset, out) == RepairOutcome::kRepaired ? 0 : 1;
}
