/*
 * Turns a folder's names into one checksummed binary file and answers caseless lookups from it.
 * The writer spreads length-prefixed names over groups, then lays down header, table and groups in
 * one run. Open rebuilds the header it expects from the folder's stat and compares the bytes, and
 * lookups load groups as they are needed and keep them. Both sides share HeaderFor, HeadChecksum,
 * HashBytes and GroupOf. A change to GroupOf needs a new kMagic, since the checksums would still
 * accept an old file while lookups searched the wrong group.
 */
#include "foundation/folder_listing_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/ascii_case.h"

namespace {

constexpr char kMagic[8] = {'G', 'T', 'L', 'I', 'S', 'T', '0', '2'};
// A group longer than this is not one of ours.
constexpr std::size_t kLongestGroup = std::size_t{1} << 24;

// Stored and compared as raw bytes in the machine's own byte order: 8 bytes of magic and five
// 8-byte fields make 48 without padding. The checksum has to stay last, because the bytes before
// its offset are what gets hashed and compared.
struct Header {
  char magic[8];
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t modifiedSeconds;
  std::int64_t modifiedNanoseconds;
  std::uint64_t checksum;  // of the fields above and the group table
};
static_assert(sizeof(Header) == 48 && sizeof(FolderListingFile::Group) == 16);
using GroupTable = std::array<FolderListingFile::Group, kFolderListingGroups>;
// 48 + 64 * 16 = 1072 bytes, which is also where the first group starts.
static_assert(sizeof(Header) + sizeof(GroupTable) == kFolderListingHeadBytes);

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

// A 64-bit hash over 8-byte words (FNV-1a's constants on words instead of bytes): cheap, and
// enough to tell a torn or foreign group from a whole one.
std::uint64_t HashBytes(std::uint64_t hash, const char* bytes, std::size_t count) {
  std::size_t at = 0;
  // Whole words first, then the tail byte by byte: 11 bytes take one word step and three single
  // ones. The memcpy is there because the bytes need not be aligned for a 64-bit read.
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    hash = (hash ^ word) * kHashPrime;
    // Multiplying carries changes only towards the high bits; this brings them back down to the
    // low ones.
    hash ^= hash >> 29;
  }
  for (; at < count; ++at) hash = (hash ^ static_cast<unsigned char>(bytes[at])) * kHashPrime;
  return hash ^ count;
}

// The group of a name: names equal without regard to the case of a to z share it.
std::size_t GroupOf(std::string_view name) {
  std::uint64_t hash = kHashStart;
  // The folding must agree with EqualIgnoringAsciiCase in FindCaseless: if two names it calls
  // equal hashed differently here, they could land in separate groups and the lookup would report
  // kAbsent.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * kHashPrime;
  return static_cast<std::size_t>(hash % kFolderListingGroups);
}

// The header's hash is the starting value for the table's, which ties the two together: a header
// from one write does not pass with the table of another.
std::uint64_t HeadChecksum(const Header& header, const GroupTable& table) {
  const std::uint64_t hash =
      HashBytes(kHashStart, reinterpret_cast<const char*>(&header), offsetof(Header, checksum));
  return HashBytes(hash, reinterpret_cast<const char*>(table.data()), sizeof table);
}

// The checksum stays 0 here. The writer sets it once the table is complete, and Open compares just
// the bytes before it.
Header HeaderFor(const struct stat& folder) {
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.device = static_cast<std::uint64_t>(folder.st_dev);
  header.inode = static_cast<std::uint64_t>(folder.st_ino);
  header.modifiedSeconds = static_cast<std::int64_t>(folder.st_mtim.tv_sec);
  header.modifiedNanoseconds = static_cast<std::int64_t>(folder.st_mtim.tv_nsec);
  return header;
}

std::string ListingPath(const std::string& directory) {
  if (directory.empty()) return std::string(kFolderListingFileName);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += kFolderListingFileName;
  return path;
}

// A regular file of this user, or nothing of ours.
bool IsOwnRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

// A read that ends early counts as a failure, so a file just created empty is turned away at its
// head.
bool ReadWhole(int fd, std::uint64_t at, char* into, std::size_t count) {
  std::size_t got = 0;
  return ReadAt(fd, at, into, count, &got) == 0 && got == count;
}

}  // namespace

std::unique_ptr<FolderListingFile> FolderListingFile::Open(const std::string& directory,
                                                           const struct stat& folder) {
  // Not following a link, and not waiting on a pipe someone put in its place.
  const int fd =
      open(ListingPath(directory).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The object takes the descriptor before the checks, so the early returns below have no close of
  // their own.
  std::unique_ptr<FolderListingFile> listing(new FolderListingFile(fd));
  if (!IsOwnRegularFile(fd)) return nullptr;
  std::array<char, kFolderListingHeadBytes> head;
  if (!ReadWhole(fd, 0, head.data(), head.size())) return nullptr;
  Header header;
  std::memcpy(&header, head.data(), sizeof header);
  const Header expected = HeaderFor(folder);
  if (std::memcmp(&header, &expected, offsetof(Header, checksum)) != 0) return nullptr;
  std::memcpy(listing->table_.data(), head.data() + sizeof header, sizeof(GroupTable));
  if (HeadChecksum(header, listing->table_) != header.checksum) return nullptr;
  return listing;
}

FolderListingFile::Lookup FolderListingFile::FindCaseless(std::string_view name,
                                                          std::string* found) {
  const std::size_t group = GroupOf(name);
  // A group is marked as read only after its checksum matched, so a failed attempt leaves no trace
  // and the next lookup tries the file again.
  if (!read_[group]) {
    const Group& place = table_[group];
    std::string bytes(place.length, '\0');
    if (place.length > kLongestGroup ||
        !ReadWhole(file_.Get(), place.offset, bytes.data(), bytes.size()) ||
        HashBytes(kHashStart, bytes.data(), bytes.size()) != place.checksum) {
      return Lookup::kUnreadable;
    }
    groups_[group] = std::move(bytes);
    read_[group] = true;
  }
  const std::string& names = groups_[group];
  for (std::size_t at = 0; at < names.size();) {
    // The cast keeps lengths above 127 from turning negative. With the bytes 3 a b c, the entry
    // starts at 1 and the next length byte is at 4. When several entries differ only in case, the
    // first one in the group wins.
    const std::size_t length = static_cast<unsigned char>(names[at]);
    const std::string_view entry = std::string_view(names).substr(at + 1, length);
    if (length == name.size() && EqualIgnoringAsciiCase(entry, name)) {
      *found = std::string(entry);
      return Lookup::kFound;
    }
    at += 1 + length;
  }
  return Lookup::kAbsent;
}

void WriteFolderListingFile(const std::string& directory, const struct stat& folder,
                            const std::string& names) {
  const std::string path = ListingPath(directory);
  // Opened without O_TRUNC, because neither the owner nor the lock has been checked yet: cutting
  // here could empty a foreign file or one that another writer is filling.
  ScopedFile file(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) {
    if (errno != ENOENT) return;
    // With O_EXCL, a process that loses the race to create the file gets an error and leaves the
    // winner's file alone.
    const int created =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (created >= 0) close(created);
    return;
  }
  // One writer at a time; a writer that finds another at work leaves the file to it.
  if (!IsOwnRegularFile(file.Get()) || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;

  std::array<std::string, kFolderListingGroups> groups;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t length = static_cast<unsigned char>(names[at]);
    const std::string_view entry = std::string_view(names).substr(at, 1 + length);
    // The length byte travels with the name into the group but is left out of the hash, since
    // lookups hash the bare name.
    groups[GroupOf(entry.substr(1))].append(entry);
    at += 1 + length;
  }
  GroupTable table{};
  std::size_t offset = kFolderListingHeadBytes;
  for (std::size_t g = 0; g < kFolderListingGroups; ++g) {
    // Nothing has been written yet, so giving up here leaves the previous contents in place.
    if (groups[g].size() > kLongestGroup) return;
    // This fits 32 bits: 64 groups of at most 2^24 bytes behind the 1072-byte head end at
    // 1,073,742,896 at the latest.
    table[g].offset = static_cast<std::uint32_t>(offset);
    table[g].length = static_cast<std::uint32_t>(groups[g].size());
    table[g].checksum = HashBytes(kHashStart, groups[g].data(), groups[g].size());
    offset += groups[g].size();
  }
  if (offset > UINT32_MAX) return;
  Header header = HeaderFor(folder);
  header.checksum = HeadChecksum(header, table);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(table.data()), sizeof table);
  for (const std::string& group : groups) bytes += group;
  // Freshly opened, so written from its start.
  if (WriteFileBytes(file.Get(), bytes.data(), bytes.size()) != 0) return;
  // Cuts off what a longer earlier listing left behind. The result can be ignored because no
  // offset in the new table reaches into that tail.
  static_cast<void>(ftruncate(file.Get(), static_cast<off_t>(bytes.size())));
}
