// The command line of the two GEDCOM tools: one argument, the name of the file to work on.
//
// Both tools read the argument the same way and complete a bare database name with ".GED".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"

// The program's first argument, cut to kLineCapacity characters, with trailing blanks removed
// (never its first character). Empty when there is no argument. `argv` is main's argument vector.
[[nodiscard]] std::string GetProgramArgument(int argc, const char* const* argv);

// The file name a tool works on: `argument` unchanged when it contains a ".", else `argument`
// followed by ".GED" (kept within kLineCapacity characters).
[[nodiscard]] std::string CompleteFileName(std::string_view argument);

// The start of both tools: the completed file name of the program's argument, or nullopt when
// there is no argument, after `usage` has been written to `out` line by line.
[[nodiscard]] std::optional<std::string> FileNameOrUsage(int argc, const char* const* argv,
                                                         std::span<const std::string_view> usage,
                                                         OutputSink& out);
