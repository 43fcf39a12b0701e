// The GEDCOM repair tool: reads a GEDCOM file line by line, repairs the lines a certain
// genealogy editor writes wrongly, and puts the repaired copy in place of the file.
//
// Lines are copied in the order read, with CR LF line ends; nothing else is interpreted. The
// input is replaced only once the whole copy has been written without a failure; a failed run
// removes its temporary file and leaves the input as it was.
#pragma once

#include <string>
#include <string_view>

#include "foundation/output_sink.h"

// The character-set name that replaces the header's: the first line of the file "CHAR" in the
// working directory; empty (no replacement) when there is no such file or its first line is empty
// or starts with the end-of-file mark or a 0 character.
[[nodiscard]] std::string ReadReplacementCharset();

enum class RepairOutcome {
  kRepaired,  // the file was replaced by its repaired copy (a GEDCOM 7 file that needs no
              // repair is left as it is)
  kNotFound,  // the file could not be opened; nothing was written
  kFailed,    // something failed; the file is unchanged and no temporary file is left
};

// Repairs the file `fileName` in place. `replacementCharset` (empty for none) replaces the value
// of the "1 CHAR" line of the header record. Failures are written to `transcript`; a successful
// run writes nothing.
[[nodiscard]] RepairOutcome RepairDatabase(std::string_view fileName,
                                           std::string_view replacementCharset,
                                           OutputSink& transcript);
