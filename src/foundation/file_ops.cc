// Open files: opening and creating by name, closing, positions and sizes, reads and writes
// (positioned ones among them), lines of text, pipes and the handle limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "foundation/file_ops.h"
#include "foundation/file_paths.h"

namespace {

// Bytes a TextLineReader reads from its handle at once.
constexpr std::size_t kLineReadSize = 64 * 1024;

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

}  // namespace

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

bool RaiseHandleLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur + 32 > limit.rlim_max) return false;
  limit.rlim_cur += 32;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

