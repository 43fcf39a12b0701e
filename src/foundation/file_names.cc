// Names as the design's users write them: "\" as a separator, and a name that does not exist
// exactly found without regard to letter case, through a listing of its folder read once per
// process while the folder does not change.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/ascii_case.h"
#include "foundation/file_ops.h"
#include "foundation/file_paths.h"

namespace {

constexpr int kOpenRetries = 8;

}  // namespace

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

namespace {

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
// memory), enough for a hundred names per system call.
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
    // A process that has read no folder has no listing to keep current, and asks nothing of the
    // system here: a program making thousands of files of its own pays only for the files. A
    // folder read later is read with this change in it.
    if (listings.empty()) return;
    struct stat status;
    if (!StatFolder(directory_, &status)) return;
    id_ = FolderId{status.st_dev, status.st_ino};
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

}  // namespace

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
  return listingCounters;
}

