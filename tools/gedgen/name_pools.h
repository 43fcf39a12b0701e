// The word pools of the generator: surnames (several hundred, some with accented letters), first
// names by sex, places, occupations, streets and phrases for notes. All texts are UTF-8.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Surnames: written ones plus stems combined with endings; built once, in a fixed order.
[[nodiscard]] const std::vector<std::string>& Surnames();
[[nodiscard]] std::span<const std::string_view> MaleNames();
[[nodiscard]] std::span<const std::string_view> FemaleNames();
// "Town, Region, Country".
[[nodiscard]] std::span<const std::string_view> Places();
[[nodiscard]] std::span<const std::string_view> Occupations();
[[nodiscard]] std::span<const std::string_view> Streets();
// Sentences for notes, each ending with a full stop.
[[nodiscard]] std::span<const std::string_view> NotePhrases();
