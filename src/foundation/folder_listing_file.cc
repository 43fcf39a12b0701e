#include "foundation/folder_listing_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/file_ops.h"

namespace {

constexpr char kMagic[8] = {'G', 'T', 'L', 'I', 'S', 'T', '0', '1'};
// A folder's names block is at most this long; a longer file is not a listing of ours.
constexpr std::size_t kLongestNamesBlock = std::size_t{1} << 24;

struct Header {
  char magic[8];
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t modifiedSeconds;
  std::int64_t modifiedNanoseconds;
  std::uint64_t namesBytes;
  std::uint64_t checksum;  // of the fields above and the names
};

// A 64-bit hash over 8-byte words (FNV-1a's constants on words instead of bytes): cheap on a
// block of tens of kilobytes, and enough to tell a torn or foreign file from a whole one.
std::uint64_t HashBytes(std::uint64_t hash, const char* bytes, std::size_t count) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    hash = (hash ^ word) * kPrime;
    hash ^= hash >> 29;
  }
  for (; at < count; ++at) hash = (hash ^ static_cast<unsigned char>(bytes[at])) * kPrime;
  return hash ^ count;
}

std::uint64_t Checksum(const Header& header, const std::string& names) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  hash = HashBytes(hash, reinterpret_cast<const char*>(&header), offsetof(Header, checksum));
  return HashBytes(hash, names.data(), names.size());
}

Header HeaderFor(const struct stat& folder, std::size_t namesBytes) {
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.device = static_cast<std::uint64_t>(folder.st_dev);
  header.inode = static_cast<std::uint64_t>(folder.st_ino);
  header.modifiedSeconds = static_cast<std::int64_t>(folder.st_mtim.tv_sec);
  header.modifiedNanoseconds = static_cast<std::int64_t>(folder.st_mtim.tv_nsec);
  header.namesBytes = namesBytes;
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

int WriteAllAt(int fd, const char* bytes, std::size_t count, off_t position) {
  while (count > 0) {
    const ssize_t written = pwrite(fd, bytes, count, position);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
    position += written;
  }
  return 0;
}

// Asks the system to provide the pages of [bytes, bytes + count) at once, before they are first
// written: one call instead of a page fault per page, which on some virtual machines costs more
// than the read that fills them. Only whole pages inside the range; failures change nothing.
void PopulateForWriting(char* bytes, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes) + count) & ~(page - 1);
  if (end > begin) {
    static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE));
  }
#else
  static_cast<void>(bytes);
  static_cast<void>(count);
#endif
}

}  // namespace

bool ReadFolderListingFile(const std::string& directory, const struct stat& folder,
                           std::string* names) {
  // Not following a link, and not waiting on a pipe someone put in its place.
  const int fd =
      open(ListingPath(directory).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ScopedFile file(fd);
  if (!IsOwnRegularFile(fd)) return false;
  Header header;
  std::size_t got = 0;
  if (ReadAt(fd, 0, &header, sizeof header, &got) != 0 || got != sizeof header) return false;
  const Header expected = HeaderFor(folder, header.namesBytes);
  if (std::memcmp(&header, &expected, offsetof(Header, namesBytes)) != 0 ||
      header.namesBytes > kLongestNamesBlock) {
    return false;
  }
  std::string block;
  block.reserve(header.namesBytes);
  PopulateForWriting(block.data(), header.namesBytes);
  block.resize(header.namesBytes);
  if (ReadAt(fd, sizeof header, block.data(), block.size(), &got) != 0 || got != block.size()) {
    return false;
  }
  if (Checksum(header, block) != header.checksum) return false;
  *names = std::move(block);
  return true;
}

void WriteFolderListingFile(const std::string& directory, const struct stat& folder,
                            const std::string& names) {
  if (names.size() > kLongestNamesBlock) return;
  const std::string path = ListingPath(directory);
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return;
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) close(fd);
    return;
  }
  ScopedFile file(fd);
  // One writer at a time; a writer that finds another at work leaves the file to it.
  if (!IsOwnRegularFile(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  Header header = HeaderFor(folder, names.size());
  header.checksum = Checksum(header, names);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += names;
  if (WriteAllAt(fd, bytes.data(), bytes.size(), 0) != 0) return;
  static_cast<void>(ftruncate(fd, static_cast<off_t>(bytes.size())));
}
