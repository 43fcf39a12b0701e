// A folder's listing kept in a file inside the folder, so that the case-insensitive name
// fallback of one short-lived process (a CGI request) finds it ready instead of reading a folder
// of thousands of entries again.
//
// The file, kFolderListingFileName, holds the names in the fallback's own block form (one byte of
// length, then the name's bytes, per entry) behind a header that stamps it with the folder it
// describes (device, inode) and the folder's modification time at the read, and a checksum.
// It is only trusted while the folder still has that time. Writers update it in place (never by
// creating or renaming, which would change the folder's time again), one at a time under a lock;
// a reader that meets a half-written file sees a wrong checksum and reads the folder instead.
// The file must be a regular file of this process's user: anything else is ignored and never
// written through.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

inline constexpr std::string_view kFolderListingFileName = ".folder-listing";

// Reads the listing file of `directory` ("" for the working directory), described by `folder`
// (its stat). True and the names block in *names when the file describes the folder as it is.
[[nodiscard]] bool ReadFolderListingFile(const std::string& directory, const struct stat& folder,
                                         std::string* names);

// Writes `names`, read from `directory` while it had the time of `folder` (its stat taken before
// the read) and settled (no change can have shared that time), into the folder's listing file.
// A missing file is created empty: creating it changes the folder, so the listing read before is
// out of date at once and the next process that reads the folder fills the file. Failures are
// ignored: without the file, the folder is read as before.
void WriteFolderListingFile(const std::string& directory, const struct stat& folder,
                            const std::string& names);
