// The generator may read its database's record index through a mapping (thousands of searches
// per second, none of them a system call). If another program shortens the file meanwhile,
// touching a page the file no longer has raises SIGBUS, and so does a disk that cannot read a
// mapped page. While a ShortenedFileGuard lives, that signal ends the program as a failed read
// does: one line naming the database file on standard output, the temporary page file removed,
// exit status 1. The published page and its backup are never touched before the page is
// complete, so they stay as they were.
#pragma once

#include <string_view>

// What the message says after "Could not read " and the database file's name when the file was
// shortened while the page was written (the generator also checks the file's size at the end).
inline constexpr std::string_view kShortenedWhileWritten =
    ": the file was shortened or could not be read while the page was written";

class ShortenedFileGuard {
 public:
  // `databaseFile` is named in the message; `temporaryFile` is removed. Both are cut to the
  // capacity of a file name.
  ShortenedFileGuard(std::string_view databaseFile, std::string_view temporaryFile);
  // Puts back the handling of SIGBUS that was in place before.
  ~ShortenedFileGuard();
  ShortenedFileGuard(const ShortenedFileGuard&) = delete;
  ShortenedFileGuard& operator=(const ShortenedFileGuard&) = delete;
};
