// The process environment as the programs read it: the CGI program gets its request this way.
//
// Values are cut the way the request decoder and the language choice expect, so that an
// over-long variable can never grow a text beyond its capacity.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bounded_text.h"

// The most characters of a value that GetEnvironmentValue ever copies.
inline constexpr std::size_t kEnvironmentValueCapacity = kQueryCapacity;

// The value of the variable `name`, cut to `capacity` characters and never to more than
// kEnvironmentValueCapacity; a variable set to nothing gives the empty text. nullopt when the
// variable is not set.
[[nodiscard]] std::optional<std::string> GetEnvironmentValue(
    std::string_view name, std::size_t capacity = kEnvironmentValueCapacity);
