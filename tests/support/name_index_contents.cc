/*
 * Turns a name index into one text by nested walks: the initials, the surnames of each, and the
 * people of each surname. The callbacks append to the same string, so the order of the walk is the
 * order of the lines.
 */
#include "support/name_index_contents.h"

#include <cstdint>

namespace testing_support {

std::string NameIndexContents(const NameIndex& index) {
  std::string text = std::to_string(index.personCount) + " people, " +
                     std::to_string(index.surnameCount) + " surnames\n";
  for (const NameInitial& initial : index.initials) {
    text += "initial " + InitialLinkText(initial) + ": " + std::to_string(initial.surnameCount) +
            " surnames, " + std::to_string(initial.personCount) + " people\n";
    const bool listed = ForEachSurname(index, initial, [&text, &index](const NameSurname& surname) {
      text += "  " + surname.display + " [" + surname.key +
              "]: " + std::to_string(surname.personCount) + " people\n";
      const bool read = ReadSurnamePeople(index, surname, [&text](const NamePerson& person) {
        // The three flags always fill three places, with "-" for one that is not set: a person
        // with a name and a death line but no privacy flag gives "n-d".
        text += "    " + std::string(person.id) + "|" + std::string(person.name) + "|" +
                std::string(person.birthDate) + "|" + std::string(person.deathDate) + "|" +
                (person.hasName ? "n" : "-") + (person.resnPrivacy ? "p" : "-") +
                (person.hasDeathLine ? "d" : "-") + "|" + std::to_string(person.earliestEventYear) +
                "\n";
        return true;
      });
      if (!read) text += "damaged\n";
      return true;
    });
    if (!listed) text += "damaged\n";
  }
  return text;
}

}  // namespace testing_support
