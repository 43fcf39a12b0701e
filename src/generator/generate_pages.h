// The generator's run, from the command line to the finished page.
//
// `vesmark NAME` opens the database NAME.GED of the working directory and writes every
// individual into NAME.html. The page is written to a temporary file beside it and put in place
// only when complete; the page it replaces becomes NAME.html.BAK. Any failure leaves NAME.html
// and NAME.html.BAK as they were. Messages go to standard output; progress goes to standard error
// when that is a terminal.
#pragma once

#include <string_view>

// What the message says after "Could not read " and the database file's name when the file was
// shortened while the page was written (its size is compared at the end of the run).
inline constexpr std::string_view kShortenedWhileWritten =
    ": the file was shortened or could not be read while the page was written";

// The usage line printed when the database name is missing.
inline constexpr char kGeneratorUsage[] = "Usage: vesmark databasename";

// Runs the generator on the command line `argv` (argv[1]: the database name, trailing blanks
// ignored). The exit status: 0 when the page was replaced, 1 after the usage text or any failure.
[[nodiscard]] int GeneratePages(int argc, const char* const* argv);
