/*
 * Grows the whole family tree inside the constructor. It starts with a few founders, then walks
 * the list of people in order while marriages append spouses and children to that same list, until
 * the target is reached. People and families refer to each other by index, and a death or divorce
 * year of 0 means it has not happened. All draws come from one random sequence, so an added or
 * removed draw changes everything after it.
 */
#include "population.h"

#include <algorithm>
#include <cmath>

#include "name_pools.h"

namespace {

// The year of death still counts as alive.
bool AliveIn(const Person& person, int year) {
  return person.deathYear == 0 || person.deathYear >= year;
}

}  // namespace

Population::Population(std::uint64_t target, std::uint64_t seed) : target_(target), random_(seed) {
  people_.reserve(target);
  families_.reserve(target / 2 + 1);
  const std::uint64_t founders = std::min<std::uint64_t>(target, 24);
  // Each generation is about 1.7 times the one before; the last one is born around 1980.
  const double generations =
      std::log(std::max(1.0, static_cast<double>(target) / 48.0)) / std::log(1.7);
  // For 10,000 people this gives about 10.06 generations, or 281 years, so the founders are born
  // around 1699.
  baseYear_ = std::max(1000, 1980 - static_cast<int>(28.0 * generations));
  for (std::uint64_t i = 0; i < founders; ++i) AddFounder();
  for (std::size_t next = 0; people_.size() < target_; ++next) {
    // When everyone has been considered and the tree is still too small, a new founder gives the
    // walk someone to continue with.
    if (next == people_.size()) AddFounder();
    if (people_[next].fams[0] == kNone) ConsiderMarriage(static_cast<std::uint32_t>(next));
  }
}

std::uint32_t Population::AddPerson(bool male, std::uint32_t surname, int birthYear,
                                    bool fromOutside) {
  Person person;
  person.male = male;
  person.surname = surname;
  person.fromOutside = fromOutside;
  const auto names = male ? MaleNames() : FemaleNames();
  person.given = static_cast<std::uint16_t>(random_.Below(names.size()));
  person.birthYear = static_cast<std::int16_t>(birthYear);
  // One child in ten dies young; the others live to between 20 and 95.
  const int age = random_.Percent(10) ? random_.Between(0, 12) : random_.Between(20, 95);
  const int death = birthYear + age;
  person.deathYear = static_cast<std::int16_t>(death > kPresentYear ? 0 : death);
  people_.push_back(person);
  return static_cast<std::uint32_t>(people_.size() - 1);
}

void Population::AddFounder() {
  AddPerson(random_.Percent(50), random_.Below(Surnames().size()),
            baseYear_ + random_.Between(-15, 15), true);
}

void Population::ConsiderMarriage(std::uint32_t index) {
  if (!random_.Percent(72)) return;
  // Copied, because Marry() appends to people_.
  const Person person = people_[index];
  const int marriageYear = person.birthYear + random_.Between(19, 32);
  if (marriageYear > kPresentYear || !AliveIn(person, marriageYear)) return;
  const std::int32_t first = Marry(index, marriageYear, 0);
  if (first == kNone) return;
  // A widowed or divorced person marries again now and then.
  const Family family = families_[static_cast<std::size_t>(first)];
  const Person spouse = people_[person.male ? family.wife : family.husband];
  // Stays 0 while the couple is undivorced and the spouse is living, which rules out a second
  // marriage.
  const int freeFrom = family.divorceYear != 0 ? family.divorceYear : spouse.deathYear;
  if (freeFrom == 0 || !random_.Percent(30)) return;
  const int again = freeFrom + random_.Between(1, 5);
  if (again <= kPresentYear && again - person.birthYear < 60 && AliveIn(person, again)) {
    Marry(index, again, 1);
  }
}

std::int32_t Population::Marry(std::uint32_t index, int year, std::size_t slot) {
  if (Full()) return kNone;
  const bool male = people_[index].male;
  // The spouse is at least 18 at the wedding: for someone born in 1850 and marrying in 1869, the
  // latest birth year is 1851.
  const int spouseBirth = std::min(year - 18, people_[index].birthYear + random_.Between(-6, 6));
  const std::uint32_t spouse =
      AddPerson(!male, random_.Below(Surnames().size()), spouseBirth, true);
  Person& other = people_[spouse];
  // The random lifespan may end before the wedding, so death is moved to 1 to 40 years after it.
  if (!AliveIn(other, year)) {
    other.deathYear = static_cast<std::int16_t>(year + random_.Between(1, 40));
  }
  if (other.deathYear > kPresentYear) other.deathYear = 0;
  Family family;
  family.husband = male ? index : spouse;
  family.wife = male ? spouse : index;
  family.marriageYear = static_cast<std::int16_t>(year);
  if (year > 1900 && random_.Percent(6)) {
    const int divorce = year + random_.Between(2, 20);
    if (divorce <= kPresentYear) family.divorceYear = static_cast<std::int16_t>(divorce);
  }
  const auto familyIndex = static_cast<std::int32_t>(families_.size());
  other.fams[0] = familyIndex;
  people_[index].fams[slot] = familyIndex;
  // The children record familyIndex before the family is stored, so nothing may be added to
  // families_ in between.
  AddChildren(family, familyIndex);
  families_.push_back(family);
  return familyIndex;
}

void Population::AddChildren(Family& family, std::int32_t familyIndex) {
  // 0 to 7 children, about 2.4 on average.
  static constexpr std::array<std::uint32_t, 8> kShare = {14, 16, 24, 20, 12, 8, 4, 2};
  std::uint32_t wanted = 0;
  // The shares add up to 100, so the walk ends inside the table. A roll of 35 drops to 21, then 5,
  // which is below 24: two children.
  for (std::uint32_t roll = random_.Below(100); roll >= kShare[wanted]; ++wanted) {
    roll -= kShare[wanted];
  }
  const Person mother = people_[family.wife];
  const Person father = people_[family.husband];
  const int lastBirth = std::min(mother.birthYear + 45, kPresentYear);
  int year = family.marriageYear + random_.Between(0, 2);
  // Only children are added in the loop below, so they occupy consecutive indexes from here.
  family.firstChild = static_cast<std::uint32_t>(people_.size());
  for (std::uint32_t i = 0; i < wanted && !Full() && year <= lastBirth; ++i) {
    // A child may be born the year after the father's death, but not after the mother's.
    if (!AliveIn(mother, year) || !AliveIn(father, year - 1)) break;
    if (family.divorceYear != 0 && year > family.divorceYear) break;
    const std::uint32_t child = AddPerson(random_.Percent(51), father.surname, year, false);
    people_[child].famc = familyIndex;
    ++family.childCount;
    year += random_.Between(1, 4);
  }
}
