#include "foundation/temp_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

// The successor of one counter digit; *carry tells whether it wrapped from "Z" to "0".
char NextDigit(char c, bool* carry) {
  *carry = false;
  if (c == '9') return 'A';
  if (c == 'Z') {
    *carry = true;
    return '0';
  }
  return static_cast<char>(c + 1);
}

}  // namespace

void NextTempName(TempNameCounter& counter, std::string& name) {
  name = counter.value;
  for (std::size_t i = counter.value.size(); i-- > 0;) {
    bool carry = false;
    counter.value[i] = NextDigit(counter.value[i], &carry);
    if (!carry) break;
  }
}

void NextFreeTempName(TempNameCounter& counter, std::string& name, std::string_view directory) {
  std::string candidate;
  do {
    NextTempName(counter, candidate);
    name.assign(directory);
    name += candidate;
  } while (FileExists(name));
}

FileHandle CreateTempFile(TempNameCounter& counter, std::string& name, std::string_view directory) {
  // The folder is the user's and found as the layer finds names; the file's own name is exact.
  const std::string folder = directory.empty() ? std::string() : ResolveFileName(directory);
  // The creation itself tells whether a name is taken (EEXIST): no name is looked up before.
  std::string candidate;
  for (;;) {
    NextTempName(counter, candidate);
    name.assign(folder);
    name += candidate;
    bool existed = false;
    const FileHandle h = CreateNewFileExact(name, &existed);
    if (!existed) return h;
  }
}

FileHandle TempFiles::Create(std::string& name, std::string_view directory) {
  const FileHandle h = CreateTempFile(counter_, name, directory);
  if (h == NoHandle) return h;
  // The data of the user's file stays private while it is being rewritten; the finished file
  // gets the mode of the file it replaces. A file that cannot be made private is not used.
  if (fchmod(h, S_IRUSR | S_IWUSR) != 0) {
    const int error = errno;
    CloseFile(h);
    DeleteFileExact(name);
    errno = error;
    return NoHandle;
  }
  live_.push_back(name);
  return h;
}

void TempFiles::NextFreeName(std::string& name, std::string_view directory) {
  NextFreeTempName(counter_, name, directory);
}

void TempFiles::Remember(std::string_view name) { live_.emplace_back(name); }

void TempFiles::Delete(std::string_view name) {
  DeleteFileExact(name);
  Keep(name);
}

void TempFiles::Keep(std::string_view name) {
  const auto found = std::find(live_.begin(), live_.end(), name);
  if (found != live_.end()) live_.erase(found);
}

void TempFiles::RemoveAll() {
  for (const std::string& name : live_) DeleteFileExact(name);
  live_.clear();
}
