/*
 * Loads language files once per process and answers text lookups from the loaded trees.
 * OpenLanguage finds or reads a tree under the cache lock and hands out a bare pointer to it;
 * CloseLanguage finds the entry again by that pointer and drops it with its last use. The lookups
 * walk the tree without the lock, which works because a loaded tree is not changed and stays alive
 * while the caller's use is counted. A new default code or directory affects later loads, not
 * languages already cached.
 */
#include "localisation/language.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "foundation/ascii_case.h"
#include "foundation/file_ops.h"
#include "foundation/locks.h"
#include "foundation/process_info.h"
#include "foundation/wide_number.h"
#include "localisation/text_tree.h"

namespace {

struct LoadedLanguage {
  std::uint32_t useCount = 0;
  std::unique_ptr<TextNode> tree;
};

// The process-wide language cache. Created on first use and never destroyed, so that a call
// made while the program ends finds it; TerminateLanguages frees its contents at exit.
struct LanguageCache {
  LockHandle lock = nullptr;
  std::string defaultCode = "EN";
  std::string directory = ProgramDirectory();
  // Two codes without files of their own each hold their own copy of the default language's tree,
  // so a tree belongs to exactly one entry.
  std::map<std::string, LoadedLanguage, std::less<>> languages;  // by upper-case code
  // Once true it stays true: OpenLanguage then gives nullptr and CloseLanguage leaves handles
  // alone, since their trees are gone.
  bool terminated = false;
};

void TerminateLanguages();

LanguageCache& Cache() {
  // A local static is initialised once even when threads race for the first call, so there is one
  // lock and one exit handler.
  static LanguageCache* const cache = [] {
    auto* created = new LanguageCache;
    CreateLock(&created->lock);
    std::atexit(TerminateLanguages);
    return created;
  }();
  return *cache;
}

// Frees every cached language whatever its use count, then the lock.
void TerminateLanguages() {
  LanguageCache& cache = Cache();
  AcquireLock(cache.lock);
  cache.languages.clear();
  cache.terminated = true;
  ReleaseLock(cache.lock);
  DestroyLock(&cache.lock);
}

// Holds the cache lock for its lifetime; false from Held() once the cache is gone.
class CacheGuard {
 public:
  explicit CacheGuard(LanguageCache& cache) : cache_(cache) {
    if (cache_.lock != nullptr) AcquireLock(cache_.lock);
  }
  ~CacheGuard() {
    if (cache_.lock != nullptr) ReleaseLock(cache_.lock);
  }
  CacheGuard(const CacheGuard&) = delete;
  CacheGuard& operator=(const CacheGuard&) = delete;
  [[nodiscard]] bool Held() const { return !cache_.terminated; }

 private:
  LanguageCache& cache_;
};

// A code that is too long still has kCodeCapacity characters after the cut, so IsSafeLanguageCode
// refuses it and OpenLanguage takes the default file.
std::string UpperCaseCode(std::string_view code) {
  std::string upper(CutToCapacity(code, kCodeCapacity));
  UpperCaseAscii(upper);
  return upper;
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string LanguageFileName(const std::string& directory, std::string_view prefix,
                             std::string_view code) {
  std::string name = directory;
  // An empty directory must not get the "/", which would turn "Tolvar.DE.lng" into a path from the
  // root.
  if (!name.empty()) name += '/';
  name.append(prefix);
  name += '.';
  name.append(code);
  name += ".lng";
  return name;
}

// Replaces the first `placeholder` of `result` by `value`, keeping `result` within `capacity`.
void FillPlaceholder(std::string& result, std::string_view placeholder, std::string_view value,
                     std::size_t capacity) {
  const std::size_t at = result.find(placeholder);
  if (at == std::string::npos) return;
  result.replace(at, placeholder.size(), value);
  CutInPlace(result, capacity);
}

// For "%a to %b" with a "1900" and b "1910" the result goes through "%a to 1910" to "1900 to
// 1910". A node that exists only as a step of a longer key counts as found: it gives its empty
// text, not a and b.
std::string Lookup(LanguageHandle handle, std::string_view key, std::string_view a,
                   std::string_view b, std::uint32_t n, std::size_t capacity) {
  const TextNode* node = handle != nullptr ? FindTextNode(*handle, key) : nullptr;
  if (node == nullptr) {
    std::string bare(CutToCapacity(a, capacity));
    AppendWithinCapacity(bare, b, capacity);
    return bare;
  }
  // The text is cut first, as into the caller's buffer, so a placeholder beyond the cut stays
  // out of reach; every insertion is cut again.
  std::string result(CutToCapacity(node->text, capacity));
  FillPlaceholder(result, "%b", b, capacity);
  FillPlaceholder(result, "%a", a, capacity);
  FillPlaceholder(result, "%1", CardToText(n), capacity);
  return result;
}

}  // namespace

void SetDefaultLanguage(std::string_view code) {
  LanguageCache& cache = Cache();
  const CacheGuard guard(cache);
  cache.defaultCode = std::string(CutToCapacity(code, kCodeCapacity));
}

void SetLanguageDirectory(std::string_view directory) {
  LanguageCache& cache = Cache();
  const CacheGuard guard(cache);
  cache.directory = std::string(directory);
}

bool IsSafeLanguageCode(std::string_view code) {
  if (code.empty() || code.size() >= kCodeCapacity) return false;
  for (const char c : code) {
    if (!IsAsciiLetterOrDigit(c)) return false;
  }
  return true;
}

bool LanguageFileExists(std::string_view prefix, std::string_view code) {
  if (!IsSafeLanguageCode(code)) return false;
  LanguageCache& cache = Cache();
  std::string directory;
  {
    // Only the copy needs the lock; the file search below runs without holding up other threads.
    const CacheGuard guard(cache);
    directory = cache.directory;
  }
  // The shipped files carry the code in capitals: asking for that spelling finds them without
  // the folder search that a name in another letter case costs.
  return FileExists(LanguageFileName(directory, prefix, UpperCaseCode(code)));
}

LanguageHandle OpenLanguage(std::string_view prefix, std::string_view code) {
  const std::string upper = UpperCaseCode(code);
  LanguageCache& cache = Cache();
  // The lock is held through the file read, so two threads asking for the same code cannot both
  // load it.
  const CacheGuard guard(cache);
  if (!guard.Held()) return nullptr;

  const auto cached = cache.languages.find(upper);
  if (cached != cache.languages.end()) {
    ++cached->second.useCount;
    return cached->second.tree.get();
  }
  std::string fileName;
  // An unsafe code leaves fileName empty, which leads to the default language's file below.
  if (IsSafeLanguageCode(upper)) fileName = LanguageFileName(cache.directory, prefix, upper);
  if (fileName.empty() || !FileExists(fileName)) {
    fileName = LanguageFileName(cache.directory, prefix, cache.defaultCode);
  }
  std::unique_ptr<TextNode> tree = ReadTextTree(fileName);
  if (tree == nullptr || tree->children.empty()) return nullptr;
  // Taken before the move; the node keeps its address when its unique_ptr moves into the map.
  const LanguageHandle handle = tree.get();
  cache.languages.emplace(upper, LoadedLanguage{1, std::move(tree)});
  return handle;
}

void CloseLanguage(LanguageHandle* handle) {
  if (*handle == nullptr) return;
  LanguageCache& cache = Cache();
  const CacheGuard guard(cache);
  if (!guard.Held()) return;
  // The map is keyed by code, which a handle does not carry, so the entry is searched by the
  // address of its tree.
  for (auto entry = cache.languages.begin(); entry != cache.languages.end(); ++entry) {
    if (entry->second.tree.get() != *handle) continue;
    // With two uses open, the first close lowers the count to 1 and leaves *handle set; the second
    // erases the entry.
    if (--entry->second.useCount == 0) {
      cache.languages.erase(entry);
      *handle = nullptr;
    }
    return;
  }
}

std::optional<std::uint32_t> LanguageUseCount(std::string_view code) {
  const std::string upper = UpperCaseCode(code);
  LanguageCache& cache = Cache();
  const CacheGuard guard(cache);
  // Held() needs no test here: the map is empty after TerminateLanguages, so the answer is
  // nullopt.
  const auto cached = cache.languages.find(upper);
  if (cached == cache.languages.end()) return std::nullopt;
  return cached->second.useCount;
}

// A "%1" in the text is still filled here and shows as "0".
std::string GetText(LanguageHandle handle, std::string_view key, std::size_t capacity) {
  return Lookup(handle, key, {}, {}, 0, capacity);
}

std::string GetTextA(LanguageHandle handle, std::string_view key, std::string_view a,
                     std::size_t capacity) {
  return Lookup(handle, key, a, {}, 0, capacity);
}

std::string GetTextAB(LanguageHandle handle, std::string_view key, std::string_view a,
                      std::string_view b, std::size_t capacity) {
  return Lookup(handle, key, a, b, 0, capacity);
}

std::string GetTextNumber(LanguageHandle handle, std::string_view key, std::uint32_t n,
                          std::size_t capacity) {
  return Lookup(handle, key, {}, {}, n, capacity);
}

bool HasKey(LanguageHandle handle, std::string_view key) {
  const TextNode* node = handle != nullptr ? FindTextNode(*handle, key) : nullptr;
  return node != nullptr && node->defined;
}
