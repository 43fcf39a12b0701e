// A folder's listing kept in a file inside the folder, so that the case-insensitive name
// fallback of one short-lived process (a CGI request) finds it ready instead of reading a folder
// of thousands of entries again.
//
// The file, kFolderListingFileName, holds the folder's names in kFolderListingGroups groups, by a
// hash of the name with the letters a to z folded: a lookup reads only the one group in which a
// name equal to it without regard to case can be. Behind a header that stamps the file with the
// folder it describes (device, inode) and the folder's modification time at the read, a table
// gives each group's place, length and checksum; the header's checksum covers the table. The file
// is only trusted while the folder still has that time. Writers update it in place (never by
// creating or renaming, which would change the folder's time again), one at a time under a lock;
// a reader that meets a half-written file sees a wrong checksum and reads the folder instead.
// The file must be a regular file of this process's user: anything else is ignored and never
// written through.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/file_ops.h"

inline constexpr std::string_view kFolderListingFileName = ".folder-listing";
inline constexpr std::size_t kFolderListingGroups = 64;
// The bytes before the first group: the header and the group table.
inline constexpr std::size_t kFolderListingHeadBytes = 48 + 16 * kFolderListingGroups;

// The listing file of one folder, open for lookups.
class FolderListingFile {
 public:
  // The listing file of `directory` ("" for the working directory) when it describes the folder
  // as it is (`folder`: its stat); null when there is none, or it is out of date, damaged or not
  // this user's regular file.
  [[nodiscard]] static std::unique_ptr<FolderListingFile> Open(const std::string& directory,
                                                               const struct stat& folder);

  enum class Lookup { kFound, kAbsent, kUnreadable };
  // Looks for the entry equal to `name` with the letters a to z folded; kFound puts its name in
  // *found. kUnreadable when its group cannot be read whole or does not match its checksum (the
  // file is being rewritten): the caller reads the folder instead.
  [[nodiscard]] Lookup FindCaseless(std::string_view name, std::string* found);

  struct Group {
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t length = 0;
    std::uint64_t checksum = 0;
  };

 private:
  explicit FolderListingFile(FileHandle h) : file_(h) {}

  ScopedFile file_;
  std::array<Group, kFolderListingGroups> table_{};
  std::array<std::string, kFolderListingGroups> groups_;  // the groups read so far
  std::array<bool, kFolderListingGroups> read_{};
};

// Writes `names` (each entry one byte of length and the name's bytes), read from `directory` while
// it had the time of `folder` (its stat taken before the read) and settled (no change can have
// shared that time), into the folder's listing file. A missing file is created empty: creating it
// changes the folder, so the listing read before is out of date at once and the next process that
// reads the folder fills the file. Failures are ignored: without the file, the folder is read as
// before.
void WriteFolderListingFile(const std::string& directory, const struct stat& folder,
                            const std::string& names);
