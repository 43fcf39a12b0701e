#include "foundation/file_replace.h"

#include <cerrno>
#include <cstring>

namespace {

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
  const std::string resolved = ResolveFileName(fileName);
  const std::optional<std::uint32_t> mode = FilePermissions(resolved);
  if (!mode) {
    *failure = FailureText("Could not read the permissions of " + std::string(fileName), errno);
    return false;
  }
  if (const int error = SetFilePermissions(finished, *mode); error != 0) {
    *failure = FailureText("Could not set the permissions of " + std::string(finished), error);
    return false;
  }
  if (RenameFile(finished, fileName)) {
    temps.Keep(finished);
    return true;
  }
  const int error = errno;
  if (error != EXDEV) {
    *failure = RenameFailure(finished, fileName, error);
    return false;
  }
  return CopyAcross(finished, fileName, resolved, *mode, temps, failure);
}
