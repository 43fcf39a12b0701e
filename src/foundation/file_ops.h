// The file layer: every program opens, reads, writes, renames, copies and searches files here.
//
// Free operations over plain descriptors (FileHandle). Names are given as the design's users
// write them: "\" counts as a directory separator, and a name that does not exist exactly is
// matched case-insensitively, component by component (data/family.GED finds data/Family.ged).
// Created files get the name as given. Nothing here prints; failures show as NoHandle, false or
// a non-zero result code (an errno value).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/wide_number.h"

using FileHandle = int;
inline constexpr FileHandle NoHandle = -1;
inline constexpr FileHandle kStandardOutputHandle = 1;

// The 64-bit entry points always exist on this platform.
struct LargeFileApiInfo {
  bool available = true;
};
inline constexpr LargeFileApiInfo LargeFileApi{};

// How the case-insensitive fallback used its cache of folder listings since the process
// started: a folder is read again only when it changed by another hand than this layer's.
struct FolderListingCounters {
  std::uint64_t scans = 0;  // folders read to their end
  std::uint64_t hits = 0;   // lookups answered from a listing read earlier
};
[[nodiscard]] FolderListingCounters GetFolderListingCounters();

// The name as the file system knows it: "\" becomes "/", and every component that does not
// exist exactly is replaced by the first entry of its directory that matches it without regard
// to letter case. Components that match nothing are kept as given (so the result can name a file
// to be created). A folder's listing is read at most once while the folder does not change.
[[nodiscard]] std::string ResolveFileName(std::string_view name);

// True when `name`, taken from outside (a request, a command line), can only name an entry directly
// inside the folder it is joined to: not empty, and without "/", "\\", ":", the wildcards "*" and
// "?", a 0 character or "..".
[[nodiscard]] bool IsNameInsideFolder(std::string_view name);

// ---- Open and create -------------------------------------------------------------------------

// Opens an existing file, for reading (shared) or for reading and writing. NoHandle on failure.
// Running out of descriptors raises the soft limit and retries a bounded number of times.
[[nodiscard]] FileHandle OpenFile(std::string_view name, bool forWrite);

// Creates a new file for writing; fails (NoHandle) when the name exists.
[[nodiscard]] FileHandle CreateFile(std::string_view name);

// As CreateFile, without retrying; *existed tells whether the failure was an existing file (or
// the open failed), so that callers can try the next free name.
[[nodiscard]] FileHandle CreateNewFile(std::string_view name, bool* existed);

// Opens the file for writing positioned at its end, creating it when missing. NoHandle on failure.
[[nodiscard]] FileHandle OpenForAppend(std::string_view name);

// Closes the handle; the result is 0 or the errno of the failure (a failed close can lose
// written data, so writers check it).
int CloseFile(FileHandle h);

// Forces written data to the disk (fsync); 0 or errno.
int FlushFile(FileHandle h);

// Owns a handle and closes it when it goes out of scope.
class ScopedFile {
 public:
  explicit ScopedFile(FileHandle h = NoHandle) : handle_(h) {}
  ~ScopedFile() { Reset(); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  [[nodiscard]] FileHandle Get() const { return handle_; }
  [[nodiscard]] bool IsOpen() const { return handle_ != NoHandle; }
  // Closes the handle now; 0 or the errno of the close.
  int Close();
  void Reset(FileHandle h = NoHandle);
  // Gives the handle up without closing it.
  [[nodiscard]] FileHandle Release() { return std::exchange(handle_, NoHandle); }

 private:
  FileHandle handle_;
};

// ---- Names -------------------------------------------------------------------------------

// True when a file or directory of that name exists; a trailing "/" or "\" is ignored.
[[nodiscard]] bool FileExists(std::string_view name);

// Removes the file; true when it is gone.
bool DeleteFile(std::string_view name);

// Leaves an empty file of that name, removing an existing one first.
void CreateEmptyFile(std::string_view name);

// Renames, replacing an existing target atomically. True on success; after a failure errno
// tells why (EXDEV: the two names lie on different file systems).
[[nodiscard]] bool RenameFile(std::string_view oldName, std::string_view newName);

// ---- Exact names -------------------------------------------------------------------------
// For names the programs make themselves (temporary files, index files and their temporary
// names): used exactly as given, without the case-insensitive fallback ("\" still separates).
// Results as for the operations above.

[[nodiscard]] FileHandle OpenFileExact(std::string_view name, bool forWrite);
[[nodiscard]] FileHandle CreateNewFileExact(std::string_view name, bool* existed);
[[nodiscard]] bool FileExistsExact(std::string_view name);
bool DeleteFileExact(std::string_view name);
[[nodiscard]] bool RenameFileExact(std::string_view oldName, std::string_view newName);

// The permission bits (mode & 07777) of the named file; nullopt when it cannot be found (errno
// tells why).
[[nodiscard]] std::optional<std::uint32_t> FilePermissions(std::string_view name);
// Gives the named file these permission bits; 0 or errno.
int SetFilePermissions(std::string_view name, std::uint32_t bits);

// A file's last modification time to the nanosecond, as the file system keeps it.
struct FileTime {
  std::int64_t seconds = 0;      // since the epoch
  std::int64_t nanoseconds = 0;  // 0 to 999,999,999
  friend bool operator==(const FileTime&, const FileTime&) = default;
};
// The modification time of the open file; nullopt when the system cannot tell it.
[[nodiscard]] std::optional<FileTime> FileModificationTime(FileHandle h);
// Gives the named file this modification time (and access time); 0 or errno.
int SetFileModificationTime(std::string_view name, const FileTime& time);

// True when `name` names the very file that `h` has open (the same file system object), false
// when it names another file (one renamed into its place since it was opened), nothing, or the
// system cannot tell.
[[nodiscard]] bool IsOpenFileNamed(FileHandle h, std::string_view name);

// Copies `source` to a new file `target` (which must not exist) in large blocks. On any failure
// the partial target is removed and the result is false.
[[nodiscard]] bool CopyFile(std::string_view source, std::string_view target);

// Appends the bytes of `source` to the end of `target` (created when missing). False on any
// failed read or write.
[[nodiscard]] bool AppendToFile(std::string_view source, std::string_view target);

// ---- Positions and sizes -----------------------------------------------------------------

[[nodiscard]] SysPos GetFilePos(FileHandle h);
[[nodiscard]] SysPos GetFileSize(FileHandle h);
// Moves to an absolute position; false when the system refuses.
bool SetFilePos(FileHandle h, SysPos pos);
// The size of the named file, 0 when it cannot be found.
[[nodiscard]] FilePos FileSizeByName(std::string_view name);
// Truncates or extends the file; 0 or errno.
int SetFileSize(FileHandle h, FilePos size);

// ---- Reading -----------------------------------------------------------------------------

// Reads up to `count` bytes into `buffer`; *got receives the number read (0 at the end).
// The result is 0 or errno. Interrupted reads are retried.
int ReadFileBytes(FileHandle h, void* buffer, std::size_t count, std::size_t* got);

// Reads up to `count` bytes at `position` without using or moving the handle's position,
// retrying interrupted and short reads: *got receives the number read, fewer than `count` only at
// the end of the file or after a failure. The result is 0 or the errno of the failure (never 0
// for a failure). Every positioned read of the programs goes through here, so that a read error
// is never taken for the end of a file.
int ReadAt(FileHandle h, SysPos position, void* buffer, std::size_t count, std::size_t* got);

// Writes `count` bytes at `position` without using or moving the handle's position, retrying
// interrupted and short writes: for threads that write different parts of one file at once.
// 0 or the errno of the failure.
int WriteAt(FileHandle h, SysPos position, const void* bytes, std::size_t count);

// The form of pread: the bytes read, 0 at the end of the file, -1 with errno set on an error.
using SystemRead = ssize_t (*)(int handle, void* into, std::size_t count, off_t at);

// Puts `read` in place of pread under every later ReadAt; nullptr restores pread. For tests
// that need a read to fail at a chosen place.
void SetSystemReadForTesting(SystemRead read);

// True while a test has put another read in place of pread. Readers then read through it and
// never through a mapping of the file, so that the test's failures reach them.
[[nodiscard]] bool SystemReadIsReplaced();

// The end-of-file mark that line readers deliver in-band.
inline constexpr char kEndOfFileMark = '\x1A';

// Reads the text lines of an open handle in large blocks: CR bytes are dropped wherever they
// are, LF ends a line, and a line longer than the capacity keeps its first `capacity` characters
// (the rest up to the LF is dropped). A last line without LF is delivered as a line. Owned
// by its caller, one per handle; it reads the handle from its current position on and leaves the
// handle's position anywhere, so the handle is not read otherwise while the reader is in use.
class TextLineReader {
 public:
  explicit TextLineReader(FileHandle h) : handle_(h) {}
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  // The next line into `line`, at most `capacity` characters; the single character
  // kEndOfFileMark at the end of the file or after a read error, and on every call after that.
  void ReadLine(std::string& line, std::size_t capacity);
  // True once a read of the handle failed (the end mark was delivered for it).
  [[nodiscard]] bool Failed() const { return error_ != 0; }

 private:
  FileHandle handle_;
  // Allocated on the first read and never cleared: the pages a short file does not fill are never
  // touched, which matters to a process that reads one small file and exits.
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool atEnd_ = false;  // nothing more comes from the handle
  int error_ = 0;
};

// ---- Writing (each returns 0 or errno; a short write is retried until done or failed) -------

// When `h` is a pipe with a smaller buffer, asks the system for a pipe buffer of `bytes` (as far as
// the system allows; nothing happens for other kinds of handle or when it refuses). A CGI program
// writes its page into a pipe that the web server drains: with the usual 64 KiB, a page of
// megabytes goes across in a hundred turns of writer and reader, and on a busy server each turn
// waits for both to be scheduled again.
void WidenPipe(FileHandle h, std::size_t bytes);

// Writes all `count` bytes. Text is written through an OutputSink (foundation/output_sink.h),
// which buffers and calls this.
int WriteFileBytes(FileHandle h, const void* buffer, std::size_t count);

// ---- Directory search --------------------------------------------------------------------

// File attributes in the design's encoding.
inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeHidden = 0x02;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeArchived = 0x20;

struct DirectorySearch;  // the open search; private to the layer

// One entry of a directory search. Times are packed words in local time: a date is
// (year - 1980) << 9 | month << 5 | day, a time is hour << 11 | minute << 5 | seconds / 2.
// The creation time is the time of the last status change, the nearest this platform keeps.
struct DirEntry {
  std::shared_ptr<DirectorySearch> handle;
  std::uint8_t attributes = 0;
  std::uint16_t writeTime = 0;
  std::uint16_t writeDate = 0;
  std::uint16_t createTime = 0;
  std::uint16_t createDate = 0;
  FilePos size = 0;
  std::string name;  // the entry's own name, at most 256 characters
};

// Starts a search for `pattern`: a directory part and a last component in which "*" and "?" are
// wildcards matched without regard to letter case. Entries whose names start with "." count as
// hidden and are skipped unless `withHidden`; with `dirsOnly` only directories are found; "." and
// ".." are never found. True when a first entry was found and filled in. A last component
// without wildcards is found as the other operations find names (an exact match first, then one
// in another letter case, from the folder's listing) and is the only entry of its search.
[[nodiscard]] bool FindFirstEntry(std::string_view pattern, bool dirsOnly, bool withHidden,
                                  DirEntry* entry);
// The next entry of the same search; false when there is none.
[[nodiscard]] bool FindNextEntry(DirEntry* entry);
// Ends the search; harmless after a failed FindFirstEntry.
void EndFind(DirEntry* entry);

// Raises the soft limit of open descriptors by 32; false when it cannot be raised.
bool RaiseHandleLimit();

// Packs a time (seconds since the epoch) into the date and time words of DirEntry, in local time.
void PackLocalTime(std::int64_t epochSeconds, std::uint16_t* date, std::uint16_t* time);
