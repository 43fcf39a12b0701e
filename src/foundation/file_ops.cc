#include "foundation/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/ascii_case.h"

namespace {

constexpr int kOpenRetries = 8;
constexpr std::size_t kCopyBlockSize = 1 << 20;
// Bytes a TextLineReader reads from its handle at once.
constexpr std::size_t kLineReadSize = 64 * 1024;
constexpr mode_t kNewFileMode = 0666;

// ---- Names -------------------------------------------------------------------------------

bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string JoinPath(const std::string& directory, std::string_view component) {
  if (directory.empty()) return std::string(component);
  if (directory.back() == '/') return directory + std::string(component);
  return directory + "/" + std::string(component);
}

// The name with every "\" made "/".
std::string WithSlashes(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// ---- Folder listings of the case-insensitive fallback ------------------------------------
// A name that does not exist exactly is looked up in its folder's listing. Listings are read once
// and kept per folder (by device and inode, so a change of working directory or another spelling
// of the folder's path finds the same listing); a listing is used only while the folder's
// modification time is the one it was read at. The layer's own creates, renames and deletes
// update the listing and its time, so that a process making many files in a folder reads it once.

constexpr std::size_t kFolderListingCapacity = 16;

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 31 +
                                      static_cast<std::uint64_t>(id.device));
  }
};

// The names of a folder's entries in the order the folder gave them, each kept as one byte of
// length and its bytes, in one block of memory. A folder of thousands of files thus costs one
// allocation of about the size of its names, which a short-lived process reading it once can
// afford; a lookup walks the block and compares only names of the sought length.
//
// A process that changes the folder (a program writing thousands of files into it) must not walk
// the block for each change: the first change builds an index from each name to its place, and a
// removed name leaves a gap (its first byte made 0, which no name holds) that lookups step over.
// The block is packed again once the gaps outweigh the names.
class FolderNames {
 public:
  void Reserve(std::size_t bytes) { block_.reserve(bytes); }
  // Adds a name as read from the folder (the folder gives each name once).
  void Add(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) return;  // no such name on this system
    if (indexed_) places_.emplace(std::string(name), block_.size());
    block_.push_back(static_cast<char>(name.size()));
    block_.append(name);
  }
  // Adds a name the folder has gained, unless it is listed already.
  void Insert(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) return;
    BuildIndex();
    if (places_.count(std::string(name)) == 0) Add(name);
  }
  // Removes the entry of exactly this name.
  void Remove(std::string_view name) {
    BuildIndex();
    const auto place = places_.find(std::string(name));
    if (place == places_.end()) return;
    block_[place->second + 1] = '\0';
    gapBytes_ += 1 + name.size();
    places_.erase(place);
    if (gapBytes_ > block_.size() / 2) Pack();
  }
  // The whole block, which a listing file is written from; it holds no gaps.
  [[nodiscard]] const std::string& Block() {
    if (gapBytes_ > 0) Pack();
    return block_;
  }
  // The first entry equal to `name` with the letters a to z folded, if any.
  [[nodiscard]] std::optional<std::string_view> FindCaseless(std::string_view name) const {
    for (std::size_t at = 0; at < block_.size(); at += 1 + Length(at)) {
      if (Length(at) == name.size() && block_[at + 1] != '\0' &&
          EqualIgnoringAsciiCase(Name(at), name)) {
        return Name(at);
      }
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kLongestName = 255;
  [[nodiscard]] std::size_t Length(std::size_t at) const {
    return static_cast<unsigned char>(block_[at]);
  }
  [[nodiscard]] std::string_view Name(std::size_t at) const {
    return std::string_view(block_).substr(at + 1, Length(at));
  }
  void BuildIndex() {
    if (indexed_) return;
    indexed_ = true;
    for (std::size_t at = 0; at < block_.size(); at += 1 + Length(at)) {
      if (block_[at + 1] != '\0') places_.emplace(std::string(Name(at)), at);
    }
  }
  // Drops the gaps; the index, if built, is built again.
  void Pack() {
    std::string packed;
    packed.reserve(block_.size() - gapBytes_);
    for (std::size_t at = 0; at < block_.size(); at += 1 + Length(at)) {
      if (block_[at + 1] != '\0') packed.append(block_, at, 1 + Length(at));
    }
    block_ = std::move(packed);
    gapBytes_ = 0;
    if (indexed_) {
      places_.clear();
      indexed_ = false;
      BuildIndex();
    }
  }

  std::string block_;
  std::size_t gapBytes_ = 0;  // bytes of removed entries still in the block
  bool indexed_ = false;
  std::unordered_map<std::string, std::size_t> places_;  // name -> place in the block
};

struct FolderListing {
  timespec modified{};
  // False when the folder was changed within the clock tick in which it was read: a change by
  // someone else in that same tick would leave the time as it is, so such a listing is read again
  // on its next use.
  bool settled = false;
  FolderNames names;
};

std::mutex listingMutex;
std::unordered_map<FolderId, FolderListing, FolderIdHash> listings;
FolderListingCounters listingCounters;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when time `a` lies before time `b`.
bool IsBefore(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The folder part of a path ("" for the working directory) and its last component.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool StatFolder(const std::string& directory, struct stat* status) {
  return stat(directory.empty() ? "." : directory.c_str(), status) == 0;
}

// Reads the folder to its end into a new listing; false when it cannot be read. The entries come
// through a small buffer of its own (the C library's directory stream would take 32 KiB of fresh
// memory), enough for a hundred names per system call. Called with listingMutex held, which
// guards the buffer.
bool ReadListing(const std::string& directory, std::size_t folderSize, FolderListing* listing) {
  static std::array<char, 8192> buffer;
  const int fd =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ++listingCounters.scans;
  // A folder's own size is about the size of its names or more: reserved at once, the block is
  // never copied while it grows.
  listing->names.Reserve(std::min<std::size_t>(folderSize, std::size_t{1} << 24));
  bool complete = true;
  for (;;) {
    const ssize_t got = getdents64(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      complete = false;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") listing->names.Add(name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return complete;
}

// The entry of `directory` whose name equals `component` without regard to case, if any.
bool FindCaseless(const std::string& directory, const std::string& component, std::string* found) {
  // File times come from the kernel's coarse clock; a change after this moment gets a time
  // at or after it.
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  struct stat status;
  if (!StatFolder(directory, &status)) return false;
  const FolderId id{status.st_dev, status.st_ino};
  const std::lock_guard<std::mutex> guard(listingMutex);
  auto cached = listings.find(id);
  if (cached != listings.end() && cached->second.settled &&
      SameTime(cached->second.modified, status.st_mtim)) {
    ++listingCounters.hits;
  } else {
    FolderListing listing;
    // The time taken before the read: a change while reading makes the next lookup read again.
    listing.modified = status.st_mtim;
    listing.settled = IsBefore(status.st_mtim, now);
    if (!ReadListing(directory, static_cast<std::size_t>(status.st_size), &listing)) return false;
    if (cached == listings.end() && listings.size() >= kFolderListingCapacity) listings.clear();
    cached = listings.insert_or_assign(id, std::move(listing)).first;
  }
  const std::optional<std::string_view> match = cached->second.names.FindCaseless(component);
  if (!match) return false;
  *found = std::string(*match);
  return true;
}

// A change this process makes to a folder, applied to the folder's cached listing. Made before
// the change, so that a folder that someone else changed since it was read is not taken as
// current afterwards; Added()/Removed() after the change succeeded.
class FolderChange {
 public:
  explicit FolderChange(const std::string& path) {
    auto [directory, name] = SplitPath(path);
    directory_ = std::move(directory);
    name_ = std::move(name);
    {
      // A process that has read no folder has no listing to keep current, and asks nothing of
      // the system here: a program making thousands of files of its own pays only for the files.
      // A folder read later is read with this change in it.
      const std::lock_guard<std::mutex> guard(listingMutex);
      if (listings.empty()) return;
    }
    struct stat status;
    if (!StatFolder(directory_, &status)) return;
    id_ = FolderId{status.st_dev, status.st_ino};
    const std::lock_guard<std::mutex> guard(listingMutex);
    const auto cached = listings.find(*id_);
    if (cached == listings.end()) {
      id_.reset();
    } else if (!SameTime(cached->second.modified, status.st_mtim)) {
      // Out of date: the folder is read again at the next lookup.
      listings.erase(cached);
      id_.reset();
    }
  }

  void Added() { Apply(true); }
  void Removed() { Apply(false); }

 private:
  void Apply(bool added) {
    if (!id_) return;
    struct stat status;
    const bool folderFound = StatFolder(directory_, &status);
    const std::lock_guard<std::mutex> guard(listingMutex);
    const auto cached = listings.find(*id_);
    if (cached == listings.end()) return;
    if (!folderFound || FolderId{status.st_dev, status.st_ino} != *id_) {
      listings.erase(cached);
      return;
    }
    cached->second.modified = status.st_mtim;
    FolderNames& names = cached->second.names;
    if (added) names.Insert(name_);
    if (!added) names.Remove(name_);
  }

  std::string directory_;
  std::string name_;
  std::optional<FolderId> id_;  // the folder, while its cached listing is current
};

// Opens `path` as it is given; a file this creates is noted in its folder's listing.
int OpenPath(const std::string& path, int flags, bool retryOnLimit) {
  std::optional<FolderChange> change;
  if ((flags & O_CREAT) != 0) change.emplace(path);
  for (int attempt = 0;; ++attempt) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      if (change) change->Added();
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno == EMFILE && retryOnLimit && attempt < kOpenRetries && RaiseHandleLimit()) continue;
    return NoHandle;
  }
}

int OpenResolved(std::string_view name, int flags, bool retryOnLimit) {
  return OpenPath(ResolveFileName(name), flags, retryOnLimit);
}

bool DeletePath(const std::string& path) {
  FolderChange change(path);
  if (unlink(path.c_str()) != 0) return false;
  change.Removed();
  return true;
}

bool RenamePath(const std::string& oldPath, const std::string& newPath) {
  FolderChange from(oldPath);
  FolderChange to(newPath);
  if (rename(oldPath.c_str(), newPath.c_str()) != 0) return false;
  from.Removed();
  to.Added();
  return true;
}

int WriteAll(FileHandle h, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(h, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Copies every byte of `source` to `target`; false on any failed read or write.
bool CopyBytes(FileHandle source, FileHandle target) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    std::size_t got = 0;
    if (ReadFileBytes(source, block.data(), block.size(), &got) != 0) return false;
    if (got == 0) return true;
    if (WriteAll(target, block.data(), got) != 0) return false;
  }
}

// ---- Wildcards ---------------------------------------------------------------------------

// "*" matches any run of characters, "?" any one character; letters match without regard to case.
bool WildcardMatches(std::string_view pattern, std::string_view name) {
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
  return p == pattern.size();
}

constexpr std::size_t kDirEntryNameCapacity = 256;

}  // namespace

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
  PackLocalTime(status.st_ctim.tv_sec, &entry->createDate, &entry->createTime);
  entry->size = static_cast<FilePos>(status.st_size);
  entry->name = std::string(name.substr(0, kDirEntryNameCapacity));
  return true;
}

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

std::string ResolveFileName(std::string_view name) {
  const std::string path = WithSlashes(name);
  if (path.empty() || PathExists(path)) return path;

  std::string resolved = path.front() == '/' ? "/" : "";
  bool lookInDirectory = true;  // false once a component was not found: nothing below exists
  bool changed = false;         // a component so far was found under another letter case
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::string candidate = JoinPath(resolved, component);
    // The whole path as given is known to be missing; its last component need not be tried again.
    const bool knownMissing = !changed && path.find_first_not_of('/', end) == std::string::npos;
    if (lookInDirectory && component != "." && component != ".." &&
        (knownMissing || !PathExists(candidate))) {
      std::string found;
      if (FindCaseless(resolved, component, &found)) {
        changed = changed || found != component;
        candidate = JoinPath(resolved, found);
      } else {
        lookInDirectory = false;
      }
    }
    resolved = std::move(candidate);
  }
  if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
  return resolved;
}

bool IsNameInsideFolder(std::string_view name) {
  return !name.empty() &&
         name.find_first_of(std::string_view("/\\:*?\0", 6)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

FolderListingCounters GetFolderListingCounters() {
  const std::lock_guard<std::mutex> guard(listingMutex);
  return listingCounters;
}

FileHandle OpenFile(std::string_view name, bool forWrite) {
  return OpenResolved(name, forWrite ? O_RDWR : O_RDONLY, true);
}

FileHandle CreateFile(std::string_view name) {
  return OpenResolved(name, O_RDWR | O_CREAT | O_EXCL, true);
}

FileHandle CreateNewFile(std::string_view name, bool* existed) {
  const int fd = OpenResolved(name, O_RDWR | O_CREAT | O_EXCL, false);
  *existed = fd == NoHandle && errno == EEXIST;
  return fd;
}

FileHandle OpenForAppend(std::string_view name) {
  if (!FileExists(name)) return CreateFile(name);
  const FileHandle h = OpenFile(name, true);
  if (h != NoHandle) lseek(h, 0, SEEK_END);
  return h;
}

int CloseFile(FileHandle h) {
  // The descriptor is gone after close even when it reports EINTR; do not retry.
  return close(h) == 0 ? 0 : errno;
}

int FlushFile(FileHandle h) { return fsync(h) == 0 ? 0 : errno; }

int ScopedFile::Close() {
  if (handle_ == NoHandle) return 0;
  const int result = CloseFile(handle_);
  handle_ = NoHandle;
  return result;
}

void ScopedFile::Reset(FileHandle h) {
  if (handle_ != NoHandle) CloseFile(handle_);
  handle_ = h;
}

bool FileMapping::Map(FileHandle h, std::uint64_t size) {
  Reset();
  if (h == NoHandle || size == 0 || size > std::numeric_limits<std::size_t>::max()) return false;
  void* data = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, h, 0);
  if (data == MAP_FAILED) return false;
  data_ = data;
  size_ = static_cast<std::size_t>(size);
  return true;
}

void FileMapping::Reset() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool FileExists(std::string_view name) {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  if (name.empty()) return false;
  return PathExists(ResolveFileName(name));
}

bool DeleteFile(std::string_view name) { return DeletePath(ResolveFileName(name)); }

void CreateEmptyFile(std::string_view name) {
  if (FileExists(name)) DeleteFile(name);
  const FileHandle h = CreateFile(name);
  if (h != NoHandle) CloseFile(h);
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  return RenamePath(ResolveFileName(oldName), ResolveFileName(newName));
}

FileHandle OpenFileExact(std::string_view name, bool forWrite) {
  return OpenPath(WithSlashes(name), forWrite ? O_RDWR : O_RDONLY, true);
}

FileHandle CreateNewFileExact(std::string_view name, bool* existed) {
  const int fd = OpenPath(WithSlashes(name), O_RDWR | O_CREAT | O_EXCL, false);
  *existed = fd == NoHandle && errno == EEXIST;
  return fd;
}

bool FileExistsExact(std::string_view name) {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  return !name.empty() && PathExists(WithSlashes(name));
}

bool DeleteFileExact(std::string_view name) { return DeletePath(WithSlashes(name)); }

bool RenameFileExact(std::string_view oldName, std::string_view newName) {
  return RenamePath(WithSlashes(oldName), WithSlashes(newName));
}

std::optional<std::uint32_t> FilePermissions(std::string_view name) {
  struct stat status;
  if (stat(ResolveFileName(name).c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(status.st_mode & 07777);
}

int SetFilePermissions(std::string_view name, std::uint32_t bits) {
  return chmod(ResolveFileName(name).c_str(), static_cast<mode_t>(bits & 07777)) == 0 ? 0 : errno;
}

std::optional<FileTime> FileModificationTime(FileHandle h) {
  struct stat status;
  if (fstat(h, &status) != 0) return std::nullopt;
  return FileTime{.seconds = status.st_mtim.tv_sec, .nanoseconds = status.st_mtim.tv_nsec};
}

int SetFileModificationTime(std::string_view name, const FileTime& time) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(time.seconds);
  times[0].tv_nsec = static_cast<long>(time.nanoseconds);
  times[1] = times[0];
  return utimensat(AT_FDCWD, ResolveFileName(name).c_str(), times, 0) == 0 ? 0 : errno;
}

bool IsOpenFileNamed(FileHandle h, std::string_view name) {
  struct stat open;
  struct stat named;
  return fstat(h, &open) == 0 && stat(ResolveFileName(name).c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CopyFile(std::string_view source, std::string_view target) {
  ScopedFile input(OpenFile(source, false));
  if (!input.IsOpen()) return false;
  ScopedFile output(CreateFile(target));
  if (!output.IsOpen()) return false;
  if (CopyBytes(input.Get(), output.Get()) && output.Close() == 0) return true;
  output.Reset();
  DeleteFile(target);
  return false;
}

bool AppendToFile(std::string_view source, std::string_view target) {
  ScopedFile input(OpenFile(source, false));
  if (!input.IsOpen()) return false;
  ScopedFile output(OpenResolved(target, O_WRONLY | O_CREAT | O_APPEND, true));
  if (!output.IsOpen()) return false;
  return CopyBytes(input.Get(), output.Get()) && output.Close() == 0;
}

SysPos GetFilePos(FileHandle h) {
  const off_t position = lseek(h, 0, SEEK_CUR);
  return position < 0 ? 0 : static_cast<SysPos>(position);
}

SysPos GetFileSize(FileHandle h) {
  struct stat status;
  if (fstat(h, &status) != 0) return 0;
  return static_cast<SysPos>(status.st_size);
}

bool SetFilePos(FileHandle h, SysPos pos) {
  return lseek(h, static_cast<off_t>(pos), SEEK_SET) >= 0;
}

FilePos FileSizeByName(std::string_view name) {
  struct stat status;
  if (stat(ResolveFileName(name).c_str(), &status) != 0) return 0;
  return static_cast<FilePos>(status.st_size);
}

int SetFileSize(FileHandle h, FilePos size) {
  return ftruncate(h, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int ReadFileBytes(FileHandle h, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  for (;;) {
    const ssize_t read_count = read(h, buffer, count);
    if (read_count >= 0) {
      *got = static_cast<std::size_t>(read_count);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

namespace {

SystemRead systemRead = nullptr;  // nullptr: pread

#ifdef GT_READ_FAULT_HOOK
// Test builds only (the sanitizer build defines GT_READ_FAULT_HOOK; release builds have no such
// code): when the environment names GT_FAIL_READS_FROM=N at start-up, the Nth positioned read of
// the process and every one after it fail with EIO, as a disk that cannot be read any more would.
// The end-to-end tests use it to fail a read inside a running program.
std::uint64_t failReadsFrom = 0;
std::uint64_t readsDone = 0;

ssize_t FailingRead(int handle, void* into, std::size_t count, off_t at) {
  if (++readsDone >= failReadsFrom) {
    errno = EIO;
    return -1;
  }
  return pread(handle, into, count, at);
}

[[maybe_unused]] const bool readFaultHookInstalled = [] {
  const char* value = std::getenv("GT_FAIL_READS_FROM");
  if (value == nullptr || *value == '\0') return false;
  failReadsFrom = std::strtoull(value, nullptr, 10);
  if (failReadsFrom == 0) return false;
  systemRead = &FailingRead;
  return true;
}();
#endif

}  // namespace

void SetSystemReadForTesting(SystemRead read) { systemRead = read; }

bool SystemReadIsReplaced() { return systemRead != nullptr; }

int ReadAt(FileHandle h, SysPos position, void* buffer, std::size_t count, std::size_t* got) {
  *got = 0;
  char* into = static_cast<char*>(buffer);
  while (*got < count) {
    const auto at = static_cast<off_t>(position + *got);
    const ssize_t read_count = systemRead != nullptr ? systemRead(h, into + *got, count - *got, at)
                                                     : pread(h, into + *got, count - *got, at);
    if (read_count < 0 && errno == EINTR) continue;
    if (read_count < 0) return errno != 0 ? errno : EIO;
    if (read_count == 0) break;
    *got += static_cast<std::size_t>(read_count);
  }
  return 0;
}

int WriteAt(FileHandle h, SysPos position, const void* bytes, std::size_t count) {
  const char* from = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = pwrite(h, from, count, static_cast<off_t>(position));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno != 0 ? errno : EIO;
    if (written == 0) return EIO;
    from += written;
    position += static_cast<SysPos>(written);
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

void TextLineReader::ReadLine(std::string& line, std::size_t capacity) {
  line.clear();
  bool anything = false;  // a byte of this line (even a dropped one) was read
  for (;;) {
    if (begin_ == end_) {
      if (atEnd_) break;
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kLineReadSize);
      std::size_t got = 0;
      error_ = ReadFileBytes(handle_, buffer_.get(), kLineReadSize, &got);
      begin_ = 0;
      end_ = got;
      if (error_ != 0 || got == 0) {
        atEnd_ = true;
        end_ = 0;
        break;
      }
    }
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t pieceLength =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : available;
    anything = true;
    for (std::size_t i = 0; i < pieceLength; ++i) {
      if (start[i] != '\r' && line.size() < capacity) line.push_back(start[i]);
    }
    begin_ += pieceLength;
    if (lineFeed != nullptr) {
      ++begin_;
      return;
    }
  }
  if (!anything) line.assign(1, kEndOfFileMark);
}

void WidenPipe(FileHandle h, std::size_t bytes) {
  struct stat status;
  if (fstat(h, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  const int wanted = static_cast<int>(std::min<std::size_t>(bytes, 1 << 30));
  if (fcntl(h, F_GETPIPE_SZ) >= wanted) return;
  // The limit for a process without privileges is /proc/sys/fs/pipe-max-size (1 MiB by default);
  // a refusal leaves the pipe as it was, which is only slower.
  static_cast<void>(fcntl(h, F_SETPIPE_SZ, wanted));
}

int WriteFileBytes(FileHandle h, const void* buffer, std::size_t count) {
  return WriteAll(h, static_cast<const char*>(buffer), count);
}

bool FindFirstEntry(std::string_view pattern, bool dirsOnly, bool withHidden, DirEntry* entry) {
  entry->handle.reset();
  std::string path(pattern);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "" : ResolveFileName(path.substr(0, slash + 1));
  const std::string namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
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

bool RaiseHandleLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur + 32 > limit.rlim_max) return false;
  limit.rlim_cur += 32;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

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
