// Facts about the running process that the programs need.
#pragma once

#include <string>

// The directory that holds the running program's executable, without a trailing "/"; empty when
// it cannot be found. Language files are looked up there.
[[nodiscard]] std::string ProgramDirectory();
