// Fuzz target: arbitrary bytes as a language file, loaded through OpenLanguage from a private
// temporary directory, then looked up with keys taken from the input. Traps when a lookup
// exceeds its capacity or a close leaves the language cached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "localisation/language.h"

namespace {

using fuzz_support::Check;

std::string languageDirectory;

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
  languageDirectory = fuzz_support::MakePrivateDirectory("gt-fuzz-language");
  SetLanguageDirectory(languageDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteWholeFile(languageDirectory + "/Tolvar.EN.lng", bytes);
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
