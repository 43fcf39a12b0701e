/*
 * Writes people as HTML links, straight to the page's output. The entry points differ in where the
 * privacy verdict and the name come from: a record tree, ready parts or a summary. They meet in
 * one helper that chooses between name and placeholder, spends the caller's budget and leaves out
 * the link for a private person. Where a life span is wanted, it is written after the link is
 * closed. A pointer to nobody takes a separate path that writes plain text.
 */
#include "render/person_links.h"

#include <string>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"
#include "render/text_budget.h"

namespace {

std::string_view DatabaseName(const GedcomDatabase* db) {
  return db != nullptr ? std::string_view(db->name) : std::string_view();
}

// A record with a line that begins with these words (in any letter case) is private.
constexpr std::string_view kPrivacyTag = "RESN PRIVACY";

}  // namespace

void WriteRecordLinkStart(const Page& page, const GedcomDatabase* db, std::string_view id) {
  OutputSink& out = page.out;
  // The section's anchor cuts the person's identifier to the same capacity, so a long one still
  // matches its "#" target.
  const std::string_view shortId = CutToCapacity(id, kIdentifierCapacity);
  if (page.style.links == LinkForm::kGeneratedPages) {
    out.Write("<a href=");
    // Databases are compared by address. Within the main database the fragment alone is enough;
    // another one needs its file name in front.
    if (db != page.mainDatabase) {
      WriteUnquotedAttribute(out, DatabaseName(db));
      out.Write(".html");
    }
    out.Write("#");
    WriteUnquotedAttribute(out, shortId);
    out.Write(">");
    return;
  }
  out.Write("<a href=\"tolvar.cmd?D=");
  WriteUrlComponent(out, DatabaseName(db));
  out.Write("&P=");
  WriteUrlComponent(out, shortId);
  if (page.width > 0) {
    out.Write("&w=");
    out.WriteCard(page.width);
  }
  out.Write("\">");
}

namespace {

// The name (or the placeholder for a missing or hidden one) within the budget, linked unless
// private.
void WriteLinkedName(const Page& page, const GedcomDatabase* db, std::string_view id,
                     const PersonPrivacy& privacy, std::string_view name, std::uint32_t* budget) {
  const bool isPrivate = privacy.isPrivate;
  if (!isPrivate) WriteRecordLinkStart(page, db, id);
  // Declared outside the branches because `name` becomes a view of it and is read until the text
  // is written.
  std::string placeholder;
  if (privacy.hidesName) {
    placeholder = GetText(page.language, kPrivateNameKey);
    name = placeholder;
  } else if (name.empty()) {
    placeholder = GetText(page.language, "Brelok.NameNotRecorded");
    name = placeholder;
  }
  std::string_view shown = name;
  if (budget != nullptr) {
    // Characters are counted before HTML escaping, and a placeholder spends budget like a name.
    // With a budget of 12, "John Smith" leaves 2, then "Anna" is written as "An" and leaves 0. A
    // name that fits exactly also leaves 0, but uncut.
    const std::size_t characters = CharacterCount(name, page.utf8);
    if (*budget < characters) {
      shown = CutToCharacters(name, *budget, page.utf8);
      *budget = 0;
    } else {
      *budget -= static_cast<std::uint32_t>(characters);
    }
  }
  WriteHtmlText(page.out, shown);
  if (!isPrivate) page.out.Write("</a>");
}

// The life span behind a link: `lifespan()` gives it, asked only when the verdict shows it.
template <typename MakeLifespan>
void WriteLifespanBehind(const Page& page, const PersonPrivacy& privacy,
                         const MakeLifespan& lifespan) {
  // Written even when the life span is hidden or empty, unlike in the person heading.
  page.out.Write("&nbsp;&nbsp;");
  if (!privacy.hidesLifespan) WriteHtmlText(page.out, lifespan());
}

}  // namespace

void WritePersonLink(const Page& page, const GedcomDatabase* db, std::string_view id,
                     bool showLifespan, RecordList* tree, std::uint32_t* budget) {
  std::string ignored;
  // This takes the line out of the tree, so the result has to be handed to JudgeRecord separately.
  // The verdict is made while the NAME line is still in place.
  const bool resn = TakeSubRecordText(kPrivacyTag, tree, &ignored);
  const PersonPrivacy privacy = JudgeRecord(page, tree->get(), resn);
  std::string name;
  // The result can be ignored: without a NAME line `name` is empty, which leads to the
  // placeholder.
  TakeName(tree, &name, page.style);
  WriteLinkedName(page, db, id, privacy, name, budget);
  if (showLifespan) {
    WriteLifespanBehind(page, privacy, [&] { return Lifespan(tree->get(), page.style); });
  }
}

void WritePersonLinkFromDates(const Page& page, const GedcomDatabase* db, std::string_view id,
                              const PersonPrivacy& privacy, std::string_view name,
                              std::string_view birthDate, std::string_view deathDate) {
  WriteLinkedName(page, db, id, privacy, name, nullptr);
  WriteLifespanBehind(page, privacy, [&] {
    // With digits-only years, "12 MAR 1850" and "3 MAY 1921" give "1850 - 1921".
    return LifespanOfYears(YearOfDate(birthDate, page.style), YearOfDate(deathDate, page.style));
  });
}

void WritePersonLinkFromSummary(const Page& page, const GedcomDatabase* db, std::string_view id,
                                const PersonSummary& person, std::uint32_t* budget) {
  WriteLinkedName(page, db, id, person.privacy, person.name, budget);
}

void WritePersonLinkById(const Page& page, GedcomDatabase* db, std::string_view id) {
  WritePersonLinkWithBudget(page, db, id, nullptr);
}

void WritePersonLinkWithBudget(const Page& page, GedcomDatabase* db, std::string_view id,
                               std::uint32_t* budget) {
  // The temporary summary lives until the call returns, so the view of its name stays valid while
  // the link is written.
  WritePersonLinkFromSummary(page, db, id, LoadPersonSummary(page, db, id), budget);
}

void WriteUnknownPerson(const Page& page, const RecordNode* pointerChildren) {
  std::string phrase;
  // An empty PHRASE counts as none and falls through to the plain text.
  if (FindSubRecordText("PHRASE", pointerChildren, &phrase) && !phrase.empty()) {
    std::string html;
    AppendHtmlText(&html, phrase);
    page.out.Write(GetTextA(page.language, "Person.UnknownPhrase", html));
    return;
  }
  page.out.Write(GetText(page.language, "Person.Unknown"));
}
