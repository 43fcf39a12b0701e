// Files by name: whether they exist, removing, renaming, copying and appending them, their
// permission bits, times and sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/file_paths.h"

namespace {

// Copies go through a heap buffer of this size, 1 MiB, so memory use stays the same however large
// the file is.
constexpr std::size_t kCopyBlockSize = 1 << 20;

// Copies every byte of `source` to `target`; false on any failed read or write.
bool CopyBytes(FileHandle source, FileHandle target) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    std::size_t got = 0;
    // A short read is fine, since only the `got` bytes are written; success with `got` at 0 marks
    // the end of the source.
    if (ReadFileBytes(source, block.data(), block.size(), &got) != 0) return false;
    if (got == 0) return true;
    if (WriteFileBytes(target, block.data(), got) != 0) return false;
  }
}

}  // namespace

bool FileExists(std::string_view name) {
  // One trailing separator is dropped, so "data/" is looked up as "data"; "/" alone becomes empty
  // and gives false.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  if (name.empty()) return false;
  return PathExists(ResolveFileName(name));
}

bool DeleteFile(std::string_view name) { return DeletePath(ResolveFileName(name)); }

void CreateEmptyFile(std::string_view name) {
  // The old entry is unlinked rather than emptied, so a handle still open on it, or another hard
  // link, keeps the old bytes.
  if (FileExists(name)) DeleteFile(name);
  const FileHandle h = CreateFile(name);
  if (h != NoHandle) CloseFile(h);
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  // The new name is resolved too: with DATA.GED present and no data.ged, renaming to "data.ged"
  // replaces DATA.GED.
  return RenamePath(ResolveFileName(oldName), ResolveFileName(newName));
}

FileHandle OpenFileExact(std::string_view name, bool forWrite) {
  // Only the slashes are converted, with no search under another letter case; `true` lets OpenPath
  // raise the handle limit and retry.
  return OpenPath(WithSlashes(name), forWrite ? O_RDWR : O_RDONLY, true);
}

FileHandle CreateNewFileExact(std::string_view name, bool* existed) {
  // O_EXCL makes the check and the creation one step, so of two processes creating the same name
  // only one succeeds.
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
  // The mask drops the file type: mode 0100644 gives 0644.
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
  // The first entry is the access time, the second the modification time; both get the same value.
  times[1] = times[0];
  return utimensat(AT_FDCWD, ResolveFileName(name).c_str(), times, 0) == 0 ? 0 : errno;
}

bool IsOpenFileNamed(FileHandle h, std::string_view name) {
  struct stat open;
  struct stat named;
  // Device and inode identify the file, so this turns false once another file has been renamed
  // over `name`.
  return fstat(h, &open) == 0 && stat(ResolveFileName(name).c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CopyFile(std::string_view source, std::string_view target) {
  // The source is opened first, so a missing one leaves the target untouched.
  ScopedFile input(OpenFile(source, false));
  if (!input.IsOpen()) return false;
  ScopedFile output(CreateFile(target));
  if (!output.IsOpen()) return false;
  // Closing can report a late write error, so it counts towards success; any failure removes the
  // partial target.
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
  // Unlike CopyFile, a failure leaves the bytes already appended in the target.
  return CopyBytes(input.Get(), output.Get()) && output.Close() == 0;
}

FilePos FileSizeByName(std::string_view name) {
  struct stat status;
  // A result of 0 means either an empty file or one that could not be examined.
  if (stat(ResolveFileName(name).c_str(), &status) != 0) return 0;
  return static_cast<FilePos>(status.st_size);
}

