// The corpus of broken GEDCOM files that every program must survive: small files kept in
// tests/data/hostile, and large ones written at test time (a megabyte line, a million-line record,
// deep level jumps, very long names, a chain of 300 linked databases). tests/data/hostile/README.md
// says what each file holds and how the programs must behave on it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct HostileCase {
  std::string name;      // the database name: the file is name + ".GED"
  std::string personId;  // the person the person, ancestor and descendant views ask for
  std::string surname;   // a surname for the surname page
  // The tools convert the file's encoding (UTF-16 to UTF-8), so its lines cannot be compared
  // byte for byte with the result.
  bool converted = false;
};

// The case's name, for test messages.
inline void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

// Every case of the corpus.
[[nodiscard]] const std::vector<HostileCase>& HostileCases();

// Writes the database of `hostile` (and the databases its pointers lead to) into `directory`.
void WriteHostileCase(const HostileCase& hostile, const std::string& directory);

// The number of databases in the chain case and the name of the Nth ("chain000" is the first;
// the person I1 of each is the child of the person I1 of the next).
inline constexpr int kChainLength = 300;
[[nodiscard]] std::string ChainDatabase(int n);

}  // namespace testing_support
