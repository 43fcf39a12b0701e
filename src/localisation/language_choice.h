// The choice of a run's language from the browser's list in HTTP_ACCEPT_LANGUAGE.
//
// The first listed language with a language file wins, in the order of the list (quality values
// are not weighed); English is the fallback. Both programs call this once before writing a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "localisation/language.h"

// The prefix of the programs' language files.
inline constexpr std::string_view kLanguagePrefix = "Tolvar";

// The code to open for the list `acceptLanguage` (nullopt: the variable is not set): the first
// candidate that has a language file, as written (for example "de"), else "en". A candidate is
// an entry up to its first "-" or ";" ("de-CH;q=0.8" gives "de"); entries are split at "," and
// blanks are not skipped. Only candidates that IsSafeLanguageCode accepts are tested.
[[nodiscard]] std::string ChooseLanguageCode(std::optional<std::string_view> acceptLanguage);

// The CGI program's form: reads HTTP_ACCEPT_LANGUAGE (cut to 256 characters), stores the chosen
// code in *code and opens it. nullptr only when not even the default language can be read.
// The caller closes the handle with CloseLanguage.
[[nodiscard]] LanguageHandle ChooseLanguage(std::string* code);

// The generator's form: the same, reading the process environment directly (its first 2048
// characters); the chosen code is not handed out.
[[nodiscard]] LanguageHandle ChooseLanguage();
