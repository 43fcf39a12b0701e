/*
 * Turns the browser's language list into an open language handle. Both ChooseLanguage forms fetch
 * the variable in their own way and pass it to OpenChosen, which picks a code by testing for files
 * and then opens it.
 */
#include "localisation/language_choice.h"

#include <cstdlib>

#include "foundation/bounded_text.h"
#include "foundation/environment.h"

namespace {

constexpr std::string_view kAcceptLanguageVariable = "HTTP_ACCEPT_LANGUAGE";
constexpr std::string_view kFallbackCode = "en";
// How much of its own environment value the generator scans.
constexpr std::size_t kGeneratorValueCapacity = 2048;

LanguageHandle OpenChosen(std::optional<std::string_view> acceptLanguage, std::string* code) {
  *code = ChooseLanguageCode(acceptLanguage);
  return OpenLanguage(kLanguagePrefix, *code);
}

}  // namespace

std::string ChooseLanguageCode(std::optional<std::string_view> acceptLanguage) {
  if (!acceptLanguage) return std::string(kFallbackCode);
  std::string_view rest = *acceptLanguage;
  while (!rest.empty()) {
    // For "fr-CA,de;q=0.8" with a file for "de" but none for "fr", the first pass rejects "fr" and
    // the second returns "de".
    const std::string_view candidate = rest.substr(0, rest.find_first_of(",-;"));
    if (IsSafeLanguageCode(candidate) && LanguageFileExists(kLanguagePrefix, candidate)) {
      return std::string(candidate);
    }
    // Moving on to the next comma, not the next separator, keeps "CA" or "q=0.8" from being tried
    // as codes.
    const std::size_t comma = rest.find(',');
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return std::string(kFallbackCode);
}

LanguageHandle ChooseLanguage(std::string* code) {
  const std::optional<std::string> value = GetEnvironmentValue(kAcceptLanguageVariable);
  return OpenChosen(value ? std::optional<std::string_view>(*value) : std::nullopt, code);
}

LanguageHandle ChooseLanguage() {
  // getenv needs a terminated string, which a string_view does not promise.
  const std::string variable(kAcceptLanguageVariable);
  const char* value = std::getenv(variable.c_str());
  std::string code;
  return OpenChosen(value != nullptr ? std::optional<std::string_view>(
                                           CutToCapacity(value, kGeneratorValueCapacity))
                                     : std::nullopt,
                    &code);
}
