// Fuzz target: arbitrary bytes as a language file, loaded through OpenLanguage from a private
// temporary directory, then looked up with keys taken from the input. Traps when a lookup
// exceeds its capacity or a close leaves the language cached.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "localisation/language.h"

namespace {

std::string languageDirectory;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void RemoveLanguageDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(languageDirectory, ignored);
}

void WriteLanguageFile(std::string_view bytes) {
  const std::string path = languageDirectory + "/Tolvar.EN.lng";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    Check(written > 0);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  Check(close(fd) == 0);
}

void CheckLookups(LanguageHandle handle, std::string_view key, std::size_t capacity) {
  Check(GetText(handle, key, capacity).size() <= capacity);
  Check(GetTextA(handle, key, "%b%a%1", capacity).size() <= capacity);
  Check(GetTextAB(handle, key, "a%1", "b%a%b", capacity).size() <= capacity);
  Check(GetTextNumber(handle, key, 4294967295u, capacity).size() <= capacity);
  const bool defined = HasKey(handle, key);
  Check(!defined || handle != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/gt-fuzz-language-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr);
  languageDirectory = pattern;
  atexit(RemoveLanguageDirectory);
  SetLanguageDirectory(languageDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteLanguageFile(bytes);
  const std::size_t capacity = size % 600;

  LanguageHandle handle = OpenLanguage("Tolvar", "en");
  // Keys from the first lines of the input: the first word and the whole line.
  std::string_view rest = bytes;
  for (int line = 0; line < 8 && !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    CheckLookups(handle, text.substr(0, text.find(' ')), capacity);
    CheckLookups(handle, text, capacity);
  }
  CheckLookups(handle, "Person.Born.M", kLineCapacity);

  if (handle != nullptr) {
    Check(LanguageUseCount("EN") == 1u);
    CloseLanguage(&handle);
    Check(handle == nullptr);
  }
  Check(!LanguageUseCount("EN").has_value());
  return 0;
}
