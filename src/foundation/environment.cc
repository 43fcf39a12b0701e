/*
 * Copies environment variables into owned strings of bounded length.
 */
#include "foundation/environment.h"

#include <algorithm>
#include <cstdlib>

std::optional<std::string> GetEnvironmentValue(std::string_view name, std::size_t capacity) {
  // getenv needs a terminating null, which a string_view may lack.
  const std::string variable(name);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(CutToCapacity(value, std::min(capacity, kEnvironmentValueCapacity)));
}
