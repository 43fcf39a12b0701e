// The people and families of a synthetic family tree: founders, then, generation by generation,
// marriages to people from outside and their children, with birth, marriage, divorce and death
// years that fit together. Deterministic for a seed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kPresentYear = 2024;
inline constexpr std::int32_t kNone = -1;

// splitmix64: small, fast and the same on every platform, so a seed always gives the same file.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1; requires n > 0.
  std::uint32_t Below(std::size_t n) { return static_cast<std::uint32_t>(Next() % n); }
  // low .. high.
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::size_t>(high - low + 1)));
  }
  bool Percent(std::uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

struct Person {
  std::uint32_t surname = 0;  // index into Surnames()
  std::uint16_t given = 0;    // index into MaleNames() or FemaleNames()
  bool male = false;
  bool fromOutside = false;  // a founder or married in: no parents in this file
  std::int16_t birthYear = 0;
  std::int16_t deathYear = 0;                         // 0: still living
  std::int32_t famc = kNone;                          // the family the person was born into
  std::array<std::int32_t, 2> fams = {kNone, kNone};  // up to two marriages
};

struct Family {
  std::uint32_t husband = 0;
  std::uint32_t wife = 0;
  std::int16_t marriageYear = 0;
  std::int16_t divorceYear = 0;  // 0: none
  std::uint32_t firstChild = 0;  // children are consecutive persons
  std::uint32_t childCount = 0;
};

class Population {
 public:
  // Exactly `target` people; person i has the identifier I(i + 1), family j F(j + 1).
  Population(std::uint64_t target, std::uint64_t seed);

  [[nodiscard]] const std::vector<Person>& People() const { return people_; }
  [[nodiscard]] const std::vector<Family>& Families() const { return families_; }

 private:
  [[nodiscard]] bool Full() const { return people_.size() >= target_; }
  std::uint32_t AddPerson(bool male, std::uint32_t surname, int birthYear, bool fromOutside);
  void AddFounder();
  void ConsiderMarriage(std::uint32_t index);
  // Marries person `index` to someone from outside in `year`, as the person's marriage `slot`;
  // gives the family, or kNone when the population is already complete.
  std::int32_t Marry(std::uint32_t index, int year, std::size_t slot);
  void AddChildren(Family& family, std::int32_t familyIndex);

  std::uint64_t target_;
  Random random_;
  int baseYear_ = 1600;
  std::vector<Person> people_;
  std::vector<Family> families_;
};
