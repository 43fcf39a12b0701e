// Language files and text lookup: every text a page shows is found by a dotted key here.
//
// OpenLanguage loads "<prefix>.<CODE>.lng" into a tree of key segments and keeps each loaded
// language once per process, counted, in a cache guarded by one lock. The lookups fill the
// placeholders "%b", "%a" and "%1". The file format is described in docs/language-files.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"

struct TextNode;                         // one key segment of a loaded language; private
using LanguageHandle = const TextNode*;  // nullptr: no language (valid for every lookup)

// The longest key segment before a "." and the longest last segment of a key; longer segments
// are cut, the same way when loading and when looking up.
inline constexpr std::size_t kInnerSegmentCapacity = 63;
inline constexpr std::size_t kLastSegmentCapacity = 64;

// Stores the code whose file OpenLanguage reads for a language without a file of its own (cut
// to kCodeCapacity characters). "EN" until it is set.
void SetDefaultLanguage(std::string_view code);

// Where OpenLanguage and LanguageFileExists look for "<prefix>.<CODE>.lng"; the program's
// directory until it is set. The empty text means the current working directory.
void SetLanguageDirectory(std::string_view directory);

// True when `code` can name a language file: 1 to kCodeCapacity - 1 ASCII letters and digits.
// Any other code (with "/", ".", "\", blanks, or too long) never reaches a file name.
[[nodiscard]] bool IsSafeLanguageCode(std::string_view code);

// True when the language directory holds "<prefix>.<code>.lng" (names match without regard to
// letter case). False for every code that IsSafeLanguageCode refuses.
[[nodiscard]] bool LanguageFileExists(std::string_view prefix, std::string_view code);

// The language of `code` (ASCII letters taken in upper case), loaded from
// "<prefix>.<CODE>.lng", or from the default language's file when the code has no file of its
// own (or is not a safe code); either way it is cached under the requested code. A language
// already cached is reused and its use count raised. nullptr when no file could be read or the
// file holds no key; nothing is cached then. Every non-null handle needs one CloseLanguage. The
// tree stays valid and unchanged until its last use is closed (or the program ends).
[[nodiscard]] LanguageHandle OpenLanguage(std::string_view prefix, std::string_view code);

// Gives one use of the language back. The last use frees the texts and sets *handle to nullptr;
// a handle that belongs to no cached language (nullptr included) changes nothing.
void CloseLanguage(LanguageHandle* handle);

// The use count of the cached language `code` (taken in upper case); nullopt when not cached.
[[nodiscard]] std::optional<std::uint32_t> LanguageUseCount(std::string_view code);

// The text of `key` with its placeholders filled, cut to `capacity` characters. In this order,
// each searching the whole result so far: the first "%b" becomes b, the first "%a" becomes a,
// the first "%1" becomes the decimal digits of n. An absent key (or handle nullptr) gives a
// followed by b. GetText, GetTextA and GetTextAB pass the empty text for the arguments they do
// not take and 0 for n; GetTextNumber passes empty texts for a and b.
[[nodiscard]] std::string GetText(LanguageHandle handle, std::string_view key,
                                  std::size_t capacity = kLineCapacity);
[[nodiscard]] std::string GetTextA(LanguageHandle handle, std::string_view key, std::string_view a,
                                   std::size_t capacity = kLineCapacity);
[[nodiscard]] std::string GetTextAB(LanguageHandle handle, std::string_view key, std::string_view a,
                                    std::string_view b, std::size_t capacity = kLineCapacity);
[[nodiscard]] std::string GetTextNumber(LanguageHandle handle, std::string_view key,
                                        std::uint32_t n, std::size_t capacity = kLineCapacity);

// True when a line of the language's file defined `key` (a key line without a value counts; a
// node made only as a step of a longer key does not). Lets tests tell a missing key from an
// empty text. False for the handle nullptr.
[[nodiscard]] bool HasKey(LanguageHandle handle, std::string_view key);
