/*
 * Gives the fuzz targets private directories, whole-file reading and writing, and the splitting of
 * inputs. Each directory made is entered in one list, which an exit handler walks to remove them.
 * Failed reads and writes trap through Check, while failed removals are ignored. The split
 * functions return views into the caller's bytes, which must outlive the result.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace fuzz_support {

namespace {

std::vector<std::string>& DirectoriesToRemove() {
  static std::vector<std::string> directories;
  return directories;
}

void RemoveDirectories() {
  for (const std::string& directory : DirectoriesToRemove()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

}  // namespace

std::string MakePrivateDirectory(std::string_view stem) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                        std::string(stem) + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  Check(mkdtemp(pattern.data()) != nullptr);
  // The list is empty only at the first call, so the handler is registered once. Asking for the
  // list first also constructs it before atexit, so at exit the handler runs before the list is
  // destroyed.
  if (DirectoriesToRemove().empty()) atexit(RemoveDirectories);
  DirectoriesToRemove().push_back(pattern);
  return pattern;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    // write may take only part of the bytes, hence the loop; trapping on 0 keeps it from spinning
    // without progress.
    Check(written > 0);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  Check(close(fd) == 0);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    Check(got >= 0);
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  Check(close(fd) == 0);
  return content;
}

void EmptyDirectory(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  Check(!error);
}

std::vector<std::string_view> SplitParts(std::string_view bytes, std::string_view separator,
                                         std::size_t count) {
  std::vector<std::string_view> parts;
  // Stops one part short, so that the rest goes whole into the last: "a,b,c" with separator ","
  // and count 2 gives "a" and "b,c".
  while (parts.size() + 1 < count) {
    const std::size_t at = bytes.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + separator.size());
  }
  parts.push_back(bytes);
  parts.resize(count);
  return parts;
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c != '\r' && c != '\n') {
      ++at;
      continue;
    }
    lines.push_back(bytes.substr(start, at - start));
    // Only two different characters form one line end. In "a\r\r\nb" the first CR ends "a", and
    // the CR LF after it ends an empty line before "b".
    const bool pair = at + 1 < bytes.size() && (bytes[at + 1] == '\r' || bytes[at + 1] == '\n') &&
                      bytes[at + 1] != c;
    at += pair ? 2 : 1;
    start = at;
  }
  // Bytes that end with a line end add no empty line here.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace fuzz_support
