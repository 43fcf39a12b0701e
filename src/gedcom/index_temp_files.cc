/*
 * Keeps temporary index files from piling up, in two independent ways. RemoveAbandonedIndexTemps
 * lists a directory, lets IndexTempFileProcess parse a process id out of each name, and deletes a
 * file only when the system knows no such process. BuildTempFiles covers the running build: Create
 * records each new name in held_, Remove and Keep take it out, and the destructor deletes what is
 * left.
 */
#include "gedcom/index_temp_files.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/wide_number.h"

namespace {

// A decimal number as the builds write it (CardToText): digits only, no leading zero unless it is
// "0" itself, at most 19 digits.
std::optional<std::uint64_t> DecimalField(std::string_view text) {
  // Nineteen digits are at most 9999999999999999999, below 2^64, so the loop cannot overflow.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// True when the system says that no process has this id. A process of another user (EPERM)
// exists.
bool ProcessIsGone(std::uint64_t pid) {
  // Signal 0 delivers nothing and only tests for existence. The id must be from 1 to the pid_t
  // maximum, as IndexTempFileProcess ensures: 0 would address the caller's own process group.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::optional<std::uint64_t> IndexTempFileProcess(std::string_view indexFileName,
                                                  std::string_view entryName) {
  if (indexFileName.empty() || entryName.size() <= indexFileName.size() + 1 ||
      entryName.substr(0, indexFileName.size()) != indexFileName ||
      entryName[indexFileName.size()] != '.') {
    return std::nullopt;
  }
  const std::string_view rest = entryName.substr(indexFileName.size() + 1);
  // For index "family.IDX", the name "family.IDX.4711.0" leaves "4711.0": id 4711, counter "0". A
  // further dot would land in the counter and fail DecimalField.
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> pid = DecimalField(rest.substr(0, dot));
  const std::string_view counter = rest.substr(dot + 1);
  if (!pid || *pid == 0 || *pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
    return std::nullopt;
  }
  if (counter != "new" && !DecimalField(counter)) return std::nullopt;
  return pid;
}

std::size_t RemoveAbandonedIndexTemps(std::string_view indexName) {
  const std::size_t slash = indexName.find_last_of("/\\");
  const std::string directory(slash == std::string_view::npos ? std::string_view()
                                                              : indexName.substr(0, slash + 1));
  const std::string_view fileName =
      slash == std::string_view::npos ? indexName : indexName.substr(slash + 1);
  std::size_t removed = 0;
  DirEntry entry;
  // The pattern is wider than the temporary names, so each match is still parsed below.
  bool found = FindFirstEntry(directory + std::string(fileName) + ".*", false, true, &entry);
  while (found) {
    const std::optional<std::uint64_t> pid = IndexTempFileProcess(fileName, entry.name);
    if (pid && (entry.attributes & kAttributeDirectory) == 0 && ProcessIsGone(*pid) &&
        DeleteFileExact(directory + entry.name)) {
      ++removed;
    }
    found = FindNextEntry(&entry);
  }
  EndFind(&entry);
  return removed;
}

BuildTempFiles::~BuildTempFiles() {
  for (const std::string& name : held_) DeleteFileExact(name);
}

FileHandle BuildTempFiles::Create(std::string* name) {
  for (;;) {
    *name = prefix_ + "." + CardToText(next_++);
    bool existed = false;
    const FileHandle h = CreateNewFileExact(*name, &existed);
    if (h != NoHandle) {
      // Recorded only after creation succeeded, so a file that already existed under a tried name
      // is never deleted as ours.
      held_.push_back(*name);
      return h;
    }
    if (!existed) return NoHandle;
  }
}

void BuildTempFiles::Remove(const std::string& name) {
  DeleteFileExact(name);
  // The name is dropped even if the deletion failed; the destructor does not retry it.
  Keep(name);
}

void BuildTempFiles::Keep(const std::string& name) { std::erase(held_, name); }
