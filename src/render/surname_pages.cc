// The surname index and the surname page.
#include "render/surname_pages.h"

#include <memory>

#include "foundation/html.h"
#include "render/person_links.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"
#include "render/view_form.h"

namespace {

// Texts of language keys on these pages are looked up into texts of this size.
constexpr std::size_t kSurnameTextCapacity = 512;

// The text of `key` with its "%a" replaced by `html`.
std::string TextWithHtml(const Page& page, std::string_view key, std::string_view html) {
  // `html` goes in as markup, so the callers here pass names through HtmlText first.
  return GetTextWithHtml(page, key, html, kSurnameTextCapacity);
}

// The text an initial is shown with.
std::string InitialLabel(const Page& page, const NameInitial& initial) {
  // Only a letter comes from the index and is escaped; the other two labels are language texts,
  // written as they are. A value outside the enumerators gets an empty label.
  switch (initial.initialClass) {
    case InitialClass::kLetter:
      return HtmlText(initial.text);
    case InitialClass::kOther:
      return GetText(page.language, "Surname.OtherInitial", kSurnameTextCapacity);
    case InitialClass::kNoSurname:
      return GetText(page.language, "Surname.NoSurname", kSurnameTextCapacity);
  }
  return {};
}

// A link to the page of one surname, with its number of people behind it.
void WriteSurnameLine(const Page& page, const GedcomDatabase& db, const NameSurname& surname) {
  // The link start leaves the href attribute open: parameters may follow, and the writer must
  // close it with "\">" itself. The same surname is then escaped in two ways, as a URL component
  // in the address and as HTML text in the label.
  WriteViewLinkStart(page, db, "S");
  page.out.Write("&N=");
  WriteUrlComponent(page.out, surname.display);
  page.out.Write("\">");
  // An empty key, not an empty display text, marks the people without a surname.
  if (surname.key.empty()) {
    page.out.Write(GetText(page.language, "Surname.NoSurname", kSurnameTextCapacity));
  } else {
    WriteHtmlText(page.out, surname.display);
  }
  page.out.Write("</a> ");
  page.out.Write(GetTextNumber(page.language, "Surname.PeopleCount", surname.personCount,
                               kSurnameTextCapacity));
  page.out.WriteLine("<br>");
}

// The row of initials: links to the groups within the page, or to the page of each group.
void WriteInitialRow(const Page& page, const GedcomDatabase& db, const NameIndex& index,
                     bool onePage) {
  page.out.Write("<p>");
  for (std::size_t i = 0; i < index.initials.size(); ++i) {
    const NameInitial& initial = index.initials[i];
    // On one page the links are anchors "#L0", "#L1" and so on, by position in `index.initials`,
    // and must equal the ids that WriteGroup writes. Otherwise the link carries the initial's
    // text, which WriteSurnameIndexFrom looks up with FindInitial.
    if (onePage) {
      page.out.Write("<a href=\"#L");
      page.out.WriteCard(i);
      page.out.Write("\">");
    } else {
      WriteViewLinkStart(page, db, "S");
      page.out.Write("&L=");
      WriteUrlComponent(page.out, InitialLinkText(initial));
      page.out.Write("\">");
    }
    page.out.Write(InitialLabel(page, initial));
    page.out.WriteLine("</a>&nbsp;&nbsp;");
  }
  page.out.WriteLine("</p>");
}

// Writes one group: a heading whose id is the target of the row of initials, then a line for each
// surname. `i` must be a valid position in `index.initials`.
void WriteGroup(const Page& page, const GedcomDatabase& db, const NameIndex& index, std::size_t i) {
  const NameInitial& initial = index.initials[i];
  page.out.Write("<h3 id=\"L");
  page.out.WriteCard(i);
  page.out.Write("\">");
  page.out.Write(InitialLabel(page, initial));
  page.out.WriteLine("</h3>");
  ForEachSurname(index, initial, [&](const NameSurname& surname) {
    WriteSurnameLine(page, db, surname);
    return true;
  });
}

// The heading of the surname pages and the message when there is no name index.
void WriteUnavailable(const Page& page) {
  page.out.Write("<p>");
  page.out.Write(GetText(page.language, "Surname.Unavailable", kSurnameTextCapacity));
  page.out.WriteLine("</p>");
}

}  // namespace

// Judges a person by the facts kept in the index, for the surname pages and the search alike. The
// search (MatchGivenNames) fills in just these three fields before it calls this, so a further
// field read here has to be filled there too, or hidden given names could be matched.
PersonPrivacy JudgeNamePerson(const Page& page, const NamePerson& person) {
  return JudgePrivacy(page, person.resnPrivacy,
                      LifeFacts{.hasDeathLine = person.hasDeathLine,
                                .earliestEventYear = static_cast<int>(person.earliestEventYear)});
}

void WriteNamePersonLine(const Page& page, const GedcomDatabase& db, const NamePerson& person,
                         std::string* name) {
  const PersonPrivacy privacy = JudgeNamePerson(page, person);
  // `*name` is scratch space that the caller reuses from person to person; without the clear, a
  // person with no name would be written with the name of the one before.
  name->clear();
  if (person.hasName) {
    name->assign(person.name);
    FormatName(name, page.style);
  }
  // The name is passed on even when the privacy rule hides it; the judgement goes along with it,
  // so the name must not be written to the page directly here.
  WritePersonLinkFromDates(page, &db, person.id, privacy, *name, person.birthDate,
                           person.deathDate);
  page.out.WriteLine("<br>");
}

std::string SurnamePageTitle(const Page& page, bool surnamePage, std::string_view surname) {
  // For the index, `surname` is ignored; the search page also takes its title from here when there
  // is no word to search for.
  if (!surnamePage) return GetText(page.language, "Tolvar.ListingSurnames", kSurnameTextCapacity);
  const std::string shown = surname.empty()
                                ? GetText(page.language, "Surname.NoSurname", kSurnameTextCapacity)
                                : HtmlText(surname);
  return TextWithHtml(page, "Tolvar.ListingSurname", shown);
}

void WriteSurnameIndexFrom(const Page& page, const GedcomDatabase& db, const NameIndex* source,
                           std::string_view initial) {
  // Without an index the message is all that is written, with neither search form nor heading.
  if (source == nullptr) {
    WriteUnavailable(page);
    return;
  }
  const NameIndex& index = *source;
  OutputSink& out = page.out;
  WriteSearchForm(page, db, {});
  out.Write("<h2>");
  out.Write(GetText(page.language, "Surname.Index", kSurnameTextCapacity));
  out.WriteLine("</h2>");
  // A small index is written whole and `initial` has no effect. A larger one shows just the group
  // asked for, or a request to choose an initial when FindInitial finds none.
  const bool onePage = index.surnameCount <= kSurnamesOnOnePage;
  WriteInitialRow(page, db, index, onePage);
  if (onePage) {
    for (std::size_t i = 0; i < index.initials.size(); ++i) WriteGroup(page, db, index, i);
  } else if (const std::optional<std::size_t> chosen = FindInitial(index, initial)) {
    WriteGroup(page, db, index, *chosen);
  } else {
    out.Write("<p>");
    out.Write(GetText(page.language, "Surname.ChooseInitial", kSurnameTextCapacity));
    out.WriteLine("</p>");
  }
  out.Write("<p>");
  // The total is that of the whole index, also when one group or none is shown.
  out.Write(GetTextNumber(page.language, "Surname.Total",
                          static_cast<std::uint32_t>(index.surnameCount), kSurnameTextCapacity));
  out.WriteLine("</p>");
}

void WriteSurnamePageFrom(const Page& page, const GedcomDatabase& db, const NameIndex* source,
                          std::string_view surname) {
  if (source == nullptr) {
    WriteUnavailable(page);
    return;
  }
  const NameIndex& index = *source;
  OutputSink& out = page.out;
  NameSurname found;
  // The slot is the surname's position among all surnames of the index, which is what the ranges
  // of the initials below are counted in.
  const std::optional<std::uint64_t> slot = FindSurname(index, surname, &found);
  const bool exists = slot.has_value();
  // Back to the group of the surname (or to the index when there is none).
  out.Write("<p>");
  WriteViewLinkStart(page, db, "S");
  if (exists) {
    for (const NameInitial& initial : index.initials) {
      // The range is half open: a group with firstSurname 10 and surnameCount 5 holds slots 10 to
      // 14. The loop does not stop at a match, so a single "&L=" depends on groups that do not
      // overlap.
      if (*slot >= initial.firstSurname && *slot < initial.firstSurname + initial.surnameCount) {
        out.Write("&L=");
        WriteUrlComponent(out, InitialLinkText(initial));
      }
    }
  }
  out.Write("\">");
  out.Write(GetText(page.language, "Surname.BackToIndex", kSurnameTextCapacity));
  out.WriteLine("</a></p>");

  out.Write("<h2>");
  // A surname that was found is shown in the spelling of the index, an unknown one as the request
  // gave it; both are escaped. `found` may be used only when `exists` is true.
  if (exists && !found.key.empty()) {
    out.Write(TextWithHtml(page, "Surname.Heading", HtmlText(found.display)));
  } else if (exists) {
    out.Write(GetText(page.language, "Surname.NoSurname", kSurnameTextCapacity));
  } else {
    out.Write(TextWithHtml(page, "Surname.Heading", HtmlText(surname)));
  }
  out.WriteLine("</h2>");
  // Counted as the lines are written, so the total below agrees with the list above it, and is 0
  // for an unknown surname.
  std::uint32_t count = 0;
  if (exists) {
    std::string scratch;
    ReadSurnamePeople(index, found, [&](const NamePerson& person) {
      WriteNamePersonLine(page, db, person, &scratch);
      ++count;
      return true;
    });
  } else {
    out.Write("<p>");
    out.Write(TextWithHtml(page, "Surname.Unknown", HtmlText(surname)));
    out.WriteLine("</p>");
  }
  out.Write("<p>");
  out.Write(GetTextNumber(page.language, "Person.Total", count, kSurnameTextCapacity));
  out.WriteLine("</p>");
}

// Opens the index once and returns it together with the state of the opening, so that a caller can
// decide what to write before the page begins. The index can go to the functions ending in "From",
// which accept null.
SurnameSource OpenSurnameSource(GedcomDatabase& db) {
  SurnameSource source;
  source.index = OpenNameIndex(db, {}, &source.state);
  return source;
}

void WriteSurnamesBeingBuilt(const Page& page) {
  page.out.Write("<p>");
  page.out.Write(GetText(page.language, "Surname.BeingBuilt", kSurnameTextCapacity));
  page.out.WriteLine("</p>");
}

void WriteSurnameIndex(const Page& page, GedcomDatabase& db, std::string_view initial) {
  // The temporary that owns the index lives until the end of this full expression, so the raw
  // pointer stays valid for the whole call. Storing the pointer in a variable first would leave it
  // dangling.
  WriteSurnameIndexFrom(page, db, OpenNameIndex(db).get(), initial);
}

void WriteSurnamePage(const Page& page, GedcomDatabase& db, std::string_view surname) {
  // As in WriteSurnameIndex, the opened index must stay within this one expression.
  WriteSurnamePageFrom(page, db, OpenNameIndex(db).get(), surname);
}
