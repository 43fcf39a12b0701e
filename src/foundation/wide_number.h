// File positions and sizes as unsigned 64-bit numbers, and numbers as decimal text.
//
// Positions are held natively in 64 bits; FilePos and SysPos are the same type here, the
// conversions between their half orders are identities. The operations below keep the
// behaviour callers rely on: differences and quotients that do not fit in 32 bits give the
// overflow value 0xFFFFFFFF, and fixed-width fields mark an overflow with "*".
#pragma once

#include <cstdint>
#include <string>

using FilePos = std::uint64_t;
using SysPos = std::uint64_t;

inline constexpr std::uint32_t kCardOverflow = 0xFFFFFFFFu;

// a - b as a 32-bit number, or kCardOverflow when it does not fit. Requires a >= b.
[[nodiscard]] std::uint32_t DiffToCard(FilePos a, FilePos b);

// a / d as a 32-bit number, or kCardOverflow when it does not fit. Requires d > 0.
[[nodiscard]] std::uint32_t DivToCard(FilePos a, std::uint32_t d);

// The decimal digits of n, most significant first, cut to `capacity` characters (only the
// leading digits that fit are kept).
[[nodiscard]] std::string CardToText(std::uint64_t n, std::size_t capacity = 20);

// n right-justified in exactly `width` characters: blanks, then the digits. When n has more
// digits than `width`, the field is "*" followed by the lowest width - 1 digits. Width 0 gives
// the empty text.
[[nodiscard]] std::string CardToField(std::uint32_t n, std::size_t width);

// The same for a 64-bit position.
[[nodiscard]] std::string PosToField(FilePos p, std::size_t width);
