// The whole content of a name index as text, as the pages can read it: every initial, every
// surname and every person in order. Two builds of one database must give the same text, whatever
// the runs and parts the build was cut into.
#pragma once

#include <string>

#include "names/name_index.h"

namespace testing_support {

// One line per initial ("initial S: 2 surnames, 5 people"), per surname ("  Smith: 4 people") and
// per person ("    I3|Adam /Smith/|ABT 1920|1990|d|1920"); a line "damaged" where a surname or its
// people cannot be read.
[[nodiscard]] std::string NameIndexContents(const NameIndex& index);

}  // namespace testing_support
