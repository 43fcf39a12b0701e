// Searching a folder for the entries that match a pattern with wildcards, and the packed
// dates and times of the entries found.
#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "foundation/ascii_case.h"
#include "foundation/file_ops.h"
#include "foundation/file_paths.h"

namespace {

// "*" matches any run of characters, "?" any one character; letters match without regard to case.
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // starP and starN remember the latest "*" and where its run ends in the name, so a mismatch
  // retries from there without recursion. For "a*b" against "acb", the star first takes nothing,
  // "b" fails on "c", the run grows to n = 2, and "b" matches.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so any pattern character left means failure: "a?" does not match
  // "a".
  return p == pattern.size();
}

constexpr std::size_t kDirEntryNameCapacity = 256;

}  // namespace

// One open search. It owns its directory stream and closes it on destruction, so copying is
// disabled lest the stream be closed twice. The handle in the entry keeps it between
// FindFirstEntry and FindNextEntry.
struct DirectorySearch {
  DirectorySearch(DIR* openDir, std::string dirPath, std::string namePattern, bool onlyDirs,
                  bool hidden)
      : dir(openDir),
        directory(std::move(dirPath)),
        pattern(std::move(namePattern)),
        dirsOnly(onlyDirs),
        withHidden(hidden) {}
  ~DirectorySearch() { closedir(dir); }
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  DIR* dir;
  std::string directory;
  std::string pattern;
  bool dirsOnly;
  bool withHidden;
};

namespace {

// Fills `entry` for the entry `name` found at `path`; false when it cannot be examined or is
// not a directory while `dirsOnly` asks for one.
bool FillEntry(const std::string& path, std::string_view name, bool dirsOnly, DirEntry* entry) {
  struct stat status;
  // stat follows symbolic links: a link to a folder counts as a folder, and a link whose target is
  // gone yields false.
  if (stat(path.c_str(), &status) != 0) return false;
  const bool isDirectory = S_ISDIR(status.st_mode);
  if (dirsOnly && !isDirectory) return false;
  const bool hidden = name.front() == '.';
  entry->attributes = 0;
  if (isDirectory) entry->attributes |= kAttributeDirectory;
  if (hidden) entry->attributes |= kAttributeHidden;
  if ((status.st_mode & S_IWUSR) == 0) entry->attributes |= kAttributeReadOnly;
  if (!isDirectory) entry->attributes |= kAttributeArchived;
  PackLocalTime(status.st_mtim.tv_sec, &entry->writeDate, &entry->writeTime);
  // st_ctim is the time of the last status change, which a chmod also moves; the create fields
  // receive that.
  PackLocalTime(status.st_ctim.tv_sec, &entry->createDate, &entry->createTime);
  entry->size = static_cast<FilePos>(status.st_size);
  entry->name = std::string(name.substr(0, kDirEntryNameCapacity));
  return true;
}

// Needs a non-null handle. It resumes where the stream stands and calls stat only for names that
// pass the cheaper tests. An entry that FillEntry refuses is skipped; a readdir error ends the
// search just as the end of the folder does.
bool NextMatchingEntry(DirEntry* entry) {
  DirectorySearch& search = *entry->handle;
  while (const dirent* found = readdir(search.dir)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (name.front() == '.' && !search.withHidden) continue;
    if (!WildcardMatches(search.pattern, name)) continue;
    if (FillEntry(JoinPath(search.directory, name), name, search.dirsOnly, entry)) return true;
  }
  return false;
}

}  // namespace

bool FindFirstEntry(std::string_view pattern, bool dirsOnly, bool withHidden, DirEntry* entry) {
  // Dropping the earlier search first leaves the handle null after a plain name or a failed
  // opendir, so FindNextEntry then returns false.
  entry->handle.reset();
  std::string path(pattern);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "" : ResolveFileName(path.substr(0, slash + 1));
  const std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // An empty name part, as in "data/", takes the folder-reading path below and matches no entry.
  if (!namePattern.empty() && namePattern.find_first_of("*?") == std::string::npos) {
    // A plain name: found as every other operation finds it, through the folder's listing,
    // without reading the folder again.
    if (namePattern == "." || namePattern == "..") return false;
    const std::string found = ResolveFileName(path);
    const std::size_t cut = found.rfind('/');
    const std::string_view name =
        std::string_view(found).substr(cut == std::string::npos ? 0 : cut + 1);
    if (name.empty() || (name.front() == '.' && !withHidden)) return false;
    return FillEntry(found, name, dirsOnly, entry);
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  entry->handle =
      std::make_shared<DirectorySearch>(dir, directory, namePattern, dirsOnly, withHidden);
  return NextMatchingEntry(entry);
}

bool FindNextEntry(DirEntry* entry) {
  if (entry->handle == nullptr) return false;
  return NextMatchingEntry(entry);
}

void EndFind(DirEntry* entry) { entry->handle.reset(); }

// The date holds years since 1980 from bit 9, the month from bit 5 and the day below: 15 March
// 2024 gives 44 * 512 + 3 * 32 + 15 = 22639. The time stores seconds halved, so 13:45:30 and
// 13:45:31 both give 28079.
void PackLocalTime(std::int64_t epochSeconds, std::uint16_t* date, std::uint16_t* time) {
  const auto seconds = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 Jan 1980, the earliest packed date
    *time = 0;
    return;
  }
  *date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                     local.tm_mday);
  *time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}
