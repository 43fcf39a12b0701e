// Mendral gedfilename: repairs in place the errors a certain genealogy editor writes into
// GEDCOM files.
#include <array>
#include <csignal>
#include <string_view>

#include "foundation/output_sink.h"
#include "repair/repair.h"
#include "sorter/program_args.h"

int main(int argc, char** argv) {
  // A file-size limit must show as a failed write, which is reported and cleaned up after, not
  // end the program half way.
  std::signal(SIGXFSZ, SIG_IGN);
  static constexpr std::array<std::string_view, 5> kUsage = {
      "", "Usage: Mendral gedfilename", "", "Run this after using GenealogyJ.  It will repair some",
      "errors that GenealogyJ has inserted into the GEDCOM file."};
  OutputSink out(kStandardOutputHandle);
  const auto fileName = FileNameOrUsage(argc, argv, kUsage, out);
  if (!fileName) return 1;
  const std::string charset = ReadReplacementCharset();
  return RepairDatabase(*fileName, charset, out) == RepairOutcome::kRepaired ? 0 : 1;
}
