// Fuzz target: arbitrary query text through the request decoder and the escape decoder. Traps
// when a decoded request breaks one of its promises (capacities, safe database name, raw query).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/request.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool EndsWithBlank(const std::string& text) { return !text.empty() && text.back() == ' '; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);

  const PageRequest request = DecodeQuery(query);
  Check(request.rawQuery == query.substr(0, kQueryCapacity));
  Check(request.personId.size() <= kIdentifierCapacity);
  Check(request.databaseName.size() < kQueryCapacity);
  Check(request.databaseName.find_first_of("\\/:*?") == std::string::npos);
  Check(request.databaseName.find("..") == std::string::npos);
  Check(!EndsWithBlank(request.databaseName) && !EndsWithBlank(request.personId));
  Check(static_cast<unsigned>(request.view) <= static_cast<unsigned>(ViewKind::Find));
  Check(request.surname.size() < kQueryCapacity && request.initial.size() < kQueryCapacity);
  Check(request.surname.find('\0') == std::string::npos);
  Check(request.surnameGiven || request.surname.empty());

  std::string text(query);
  DecodePercentEscapes(text);
  Check(text.size() <= query.size());
  if (query.find('%') == std::string_view::npos) Check(text == query);
  return 0;
}
