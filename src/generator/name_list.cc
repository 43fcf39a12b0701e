#include "generator/name_list.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/html.h"
#include "gedcom/escapes.h"
#include "names/name_index.h"
#include "names/name_keys.h"
#include "names/name_scan.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"

namespace {

// Language texts on this list are looked up into texts of this size.
constexpr std::size_t kListTextCapacity = 256;

// One person of the list: four texts in the shared arena, one behind the other: the sort key
// (the surname's key in the surname index, a 0 byte, folded given names), the surname as the file writes
// it, the link text, the identifier.
struct NameEntry {
  std::size_t offset = 0;
  std::uint16_t keyLength = 0;
  std::uint16_t surnameKeyLength = 0;  // the part of the key that decides the surname
  std::uint16_t surnameLength = 0;
  std::uint16_t textLength = 0;
  std::uint8_t idLength = 0;
  bool noName = false;  // the person has no NAME line: the link text is "Person.NoName"
  bool isPrivate = false;  // the name is written without a link, as private people's names are
};

// The names of every person of a database, in one arena of text.
class NameList {
 public:
  void Add(std::string_view key, std::size_t surnameKeyLength, std::string_view surname,
           std::string_view text, std::string_view id, bool noName, bool isPrivate) {
    NameEntry entry;
    entry.offset = arena_.size();
    entry.keyLength = static_cast<std::uint16_t>(key.size());
    entry.surnameKeyLength = static_cast<std::uint16_t>(surnameKeyLength);
    entry.surnameLength = static_cast<std::uint16_t>(surname.size());
    entry.textLength = static_cast<std::uint16_t>(text.size());
    entry.idLength = static_cast<std::uint8_t>(id.size());
    entry.noName = noName;
    entry.isPrivate = isPrivate;
    arena_ += key;
    arena_ += surname;
    arena_ += text;
    arena_ += id;
    entries_.push_back(entry);
  }

  void Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const NameEntry& a, const NameEntry& b) { return Key(a) < Key(b); });
  }

  [[nodiscard]] const std::vector<NameEntry>& Entries() const { return entries_; }
  [[nodiscard]] std::string_view Key(const NameEntry& e) const {
    return std::string_view(arena_).substr(e.offset, e.keyLength);
  }
  [[nodiscard]] std::string_view SurnameKey(const NameEntry& e) const {
    return Key(e).substr(0, e.surnameKeyLength);
  }
  [[nodiscard]] std::string_view Surname(const NameEntry& e) const {
    return std::string_view(arena_).substr(e.offset + e.keyLength, e.surnameLength);
  }
  [[nodiscard]] std::string_view Text(const NameEntry& e) const {
    return std::string_view(arena_).substr(e.offset + e.keyLength + e.surnameLength,
                                           e.textLength);
  }
  [[nodiscard]] std::string_view Id(const NameEntry& e) const {
    return std::string_view(arena_).substr(
        e.offset + e.keyLength + e.surnameLength + e.textLength, e.idLength);
  }

 private:
  std::string arena_;
  std::vector<NameEntry> entries_;
};

// The names come from the one line pass the name index is built from, which reads no record
// tree: the page of a large database spends its time on the people's sections, not on this list.
// The pass's facts are those the person pages judge privacy by.
void CollectNames(const Page& page, GedcomDatabase& db, NameList* list) {
  const NameTextForm form = NameTextFormOf(db);
  std::string name;
  std::string key;
  ScanIndividualNames(db, [&](const NameRecord& person) {
    const PersonPrivacy privacy = JudgePrivacy(page, person.resnPrivacy, person.life);
    if (privacy.hidesName) return true;
    // The name as the record tree gives it: escapes decoded as in every value of a record.
    name = person.name;
    DecodeEscapesOfValue(&name, 0, db.gedcom7);
    const std::string_view surname = person.hasName ? SurnameOfName(name) : std::string_view();
    const std::string given = person.hasName ? GivenNamesOfName(name) : std::string();
    // The surname's place in the surname index, then the folded given names.
    key = SurnameKey(surname, form);
    const std::size_t surnameKeyLength = key.size();
    key += '\0';
    key += FoldCase(given, form);
    std::string text = given;
    if (text.empty() && person.hasName) {
      text = name;
      FormatName(&text, page.style);
    }
    list->Add(CutToCapacity(key, kLineCapacity), std::min(surnameKeyLength, kLineCapacity),
              surname, CutToCapacity(text, kLineCapacity),
              CutToCapacity(person.id, kIdentifierCapacity), !person.hasName, privacy.isPrivate);
    return true;
  });
}

}  // namespace

void WriteNameList(const Page& page, GedcomDatabase& db) {
  NameList list;
  CollectNames(page, db, &list);
  if (list.Entries().empty()) return;
  list.Sort();
  OutputSink& out = page.out;
  out.Write("<h2>");
  out.Write(GetText(page.language, "Surname.Index", kListTextCapacity));
  out.WriteLine("</h2>");
  out.WriteLine("<p>");
  const std::string noSurname = GetText(page.language, "Surname.NoSurname", kListTextCapacity);
  const std::string noName = GetText(page.language, "Person.NoName", kListTextCapacity);
  const NameEntry* previous = nullptr;
  for (const NameEntry& entry : list.Entries()) {
    const bool sameSurname =
        previous != nullptr && list.SurnameKey(*previous) == list.SurnameKey(entry);
    if (sameSurname) {
      out.Write(", ");
    } else {
      if (previous != nullptr) out.WriteLine("<br>");
      out.Write("<b>");
      if (list.Surname(entry).empty()) {
        out.Write(noSurname);
      } else {
        WriteHtmlText(out, list.Surname(entry));
      }
      out.Write("</b>: ");
    }
    if (!entry.isPrivate) {
      out.Write("<a href=#");
      WriteUnquotedAttribute(out, list.Id(entry));
      out.Write(">");
    }
    if (entry.noName) {
      out.Write(noName);
    } else {
      WriteHtmlText(out, list.Text(entry));
    }
    if (!entry.isPrivate) out.Write("</a>");
    previous = &entry;
  }
  out.WriteLine("<br>");
  out.WriteLine("</p>");
}
