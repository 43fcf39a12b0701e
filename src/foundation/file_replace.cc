#include "foundation/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The file that `resolved` names: the end of its chain of symbolic links (as an absolute name)
// when it is one, else `resolved` itself. Replacing the link's target instead of the link keeps
// the link and gives the file behind it the new content.
std::string LinkTarget(const std::string& resolved) {
  struct stat status;
  if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return resolved;
  char* real = realpath(resolved.c_str(), nullptr);
  if (real == nullptr) return resolved;
  std::string target = real;
  std::free(real);
  return target;
}

std::string RenameFailure(std::string_view from, std::string_view to, int error) {
  std::string text = "ERROR: Could not rename ";
  text += from;
  text += " to ";
  text += to;
  text += "\r\n";
  text += FailureText("rename", error);
  return text;
}

// Copies `finished` next to `target` (in the directory of the resolved name `resolved`), forces
// the copy to the disk, gives it `mode` and renames it over `target`.
bool CopyAcross(std::string_view finished, std::string_view target, const std::string& resolved,
                std::uint32_t mode, TempFiles& temps, std::string* failure) {
  const std::size_t slash = resolved.rfind('/');
  const std::string_view directory = slash == std::string::npos
                                         ? std::string_view()
                                         : std::string_view(resolved).substr(0, slash + 1);
  std::string copy;
  temps.NextFreeName(copy, directory);
  if (!CopyFile(finished, copy)) {
    *failure = FailureText("Could not copy " + std::string(finished) + " to " + copy, errno);
    return false;
  }
  temps.Remember(copy);
  const FileHandle h = OpenFile(copy, true);
  if (h == NoHandle) {
    *failure = FailureText("Could not open " + copy, errno);
    return false;
  }
  int error = FlushFile(h);
  if (const int closeError = CloseFile(h); error == 0) error = closeError;
  if (error == 0) error = SetFilePermissions(copy, mode);
  if (error != 0) {
    *failure = FailureText("Could not write " + copy, error);
    return false;
  }
  if (!RenameFile(copy, target)) {
    *failure = RenameFailure(copy, target, errno);
    return false;
  }
  temps.Keep(copy);
  temps.Delete(finished);
  return true;
}

// The directory part of `name` with its "/" ("" for a name without one).
std::string_view DirectoryOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// Gives the existing file `existing` the second name `secondName` (which must not exist): a hard
// link, or a copy with the same permission bits where the file system has none. 0 or errno.
int AddSecondName(const std::string& existing, const std::string& secondName, std::uint32_t mode) {
  if (link(existing.c_str(), secondName.c_str()) == 0) return 0;
  const int linkError = errno;
  if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV) return linkError;
  if (!CopyFile(existing, secondName)) return errno != 0 ? errno : linkError;
  return SetFilePermissions(secondName, mode);
}

}  // namespace

std::string FailureText(std::string_view what, int error) {
  std::string text = "ERROR: ";
  text += what;
  text += ": ";
  text += std::strerror(error);
  return text;
}

int CloseOutputFile(OutputSink& sink, FileHandle h, bool syncToDisk) {
  int error = sink.Finish() ? 0 : sink.FirstError();
  if (error == 0 && syncToDisk) error = FlushFile(h);
  if (const int closeError = CloseFile(h); error == 0) error = closeError;
  return error;
}

bool ReplaceFile(std::string_view finished, std::string_view fileName, TempFiles& temps,
                 std::string* failure) {
  const std::string target = LinkTarget(ResolveFileName(fileName));
  const std::optional<std::uint32_t> mode = FilePermissions(target);
  if (!mode) {
    *failure = FailureText("Could not read the permissions of " + std::string(fileName), errno);
    return false;
  }
  if (const int error = SetFilePermissions(finished, *mode); error != 0) {
    *failure = FailureText("Could not set the permissions of " + std::string(finished), error);
    return false;
  }
  if (RenameFileExact(finished, target)) {
    temps.Keep(finished);
    return true;
  }
  const int error = errno;
  if (error != EXDEV) {
    *failure = RenameFailure(finished, fileName, error);
    return false;
  }
  return CopyAcross(finished, target, target, *mode, temps, failure);
}

std::uint32_t NewFilePermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644u & ~static_cast<std::uint32_t>(mask);
}

bool ReplaceFileKeepingBackup(std::string_view finished, std::string_view fileName,
                              std::string_view backupName, TempFiles& temps, std::string* failure) {
  const std::string page = ResolveFileName(fileName);
  const std::string backup = ResolveFileName(backupName);
  const std::string_view directory = DirectoryOf(page);
  std::optional<std::uint32_t> mode = FilePermissions(page);
  const bool hadPage = mode.has_value();
  if (!hadPage) {
    if (const int error = errno; error != ENOENT) {
      *failure = FailureText("Could not read the permissions of " + std::string(fileName), error);
      return false;
    }
    mode = NewFilePermissions();
  }
  if (const int error = SetFilePermissions(finished, *mode); error != 0) {
    *failure = FailureText("Could not set the permissions of " + std::string(finished), error);
    return false;
  }

  // Every step up to the last rename only adds names, so a failure can undo them all: the new
  // backup is made under a free temporary name and renamed over the old backup, which is kept
  // under a second temporary name until the page has been replaced.
  std::string newBackup;
  std::string oldBackup;
  if (hadPage) {
    temps.NextFreeName(newBackup, directory);
    if (const int error = AddSecondName(page, newBackup, *mode); error != 0) {
      *failure = FailureText("Could not make the backup " + newBackup + " of " + page, error);
      return false;
    }
    temps.Remember(newBackup);
    if (const std::optional<std::uint32_t> backupMode = FilePermissions(backup)) {
      temps.NextFreeName(oldBackup, directory);
      if (const int error = AddSecondName(backup, oldBackup, *backupMode); error != 0) {
        *failure = FailureText("Could not keep the backup " + backup + " as " + oldBackup, error);
        oldBackup.clear();
        return false;
      }
    }
    if (!RenameFile(newBackup, backup)) {
      *failure = RenameFailure(newBackup, backup, errno);
      if (!oldBackup.empty()) DeleteFile(oldBackup);
      return false;
    }
    temps.Keep(newBackup);
  }
  if (!RenameFile(finished, page)) {
    *failure = RenameFailure(finished, page, errno);
    // The backup goes back to what it was: the old one, or none.
    if (!oldBackup.empty()) {
      if (!RenameFile(oldBackup, backup)) {
        *failure += "\r\n";
        *failure += FailureText("The old backup " + backup + " remains as " + oldBackup, errno);
      }
    } else if (hadPage) {
      DeleteFile(backup);
    }
    return false;
  }
  temps.Keep(finished);
  if (!oldBackup.empty()) DeleteFile(oldBackup);
  return true;
}
