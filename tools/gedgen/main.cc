// gedgen: writes a synthetic GEDCOM file for tests and benchmarks (see gedgen_lib.h).
#include <cstdio>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "gedgen_lib.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const std::optional<GedgenOptions> options = ParseGedgenArguments(arguments);
  if (!options) {
    // A string_view need not end in a null character, so the length is passed explicitly.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(GedgenUsage().size()), GedgenUsage().data());
    return 2;
  }
  ScopedFile file;
  if (!options->outputFile.empty()) {
    DeleteFile(options->outputFile);
    file.Reset(CreateFile(options->outputFile));
    if (!file.IsOpen()) {
      std::fprintf(stderr, "gedgen: cannot create %s\n", options->outputFile.c_str());
      return 1;
    }
  }
  // Without an output file, `file` stays closed and the sink writes to standard output.
  OutputSink out(file.IsOpen() ? file.Get() : kStandardOutputHandle);
  WriteSyntheticGedcom(*options, out);
  // Finish() runs first, while the file is still open, and reports any remembered write failure. A
  // failed close also counts as a failed run.
  if (!out.Finish() || file.Close() != 0) {
    std::fprintf(stderr, "gedgen: writing the file failed\n");
    return 1;
  }
  return 0;
}
