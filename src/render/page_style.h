// How a page writes people: the CGI program's page and the static generator's page share one
// renderer, and every way in which the generator's page differs is one named field here. Each
// program picks its constant once, in main, and hands it down inside a Page (page.h).
//
// Read kGeneratorPage as "the CGI page, except these things"; nothing else differs.
#pragma once

#include <cstdint>
#include <string_view>

// Where a person link leads.
enum class LinkForm : std::uint8_t {
  kCgiProgram,      // <a href="tolvar.cmd?D=db&P=id&w=width">, budgets cut names
  kGeneratedPages,  // <a href=#id>, or <a href=db.html#id> into another database's file
};

// The year that life spans show for an event.
enum class YearForm : std::uint8_t {
  kDigitsOnly,         // the last word of the date when it is all digits, else nothing
  kLastWordWithSpace,  // the last word with the space in front of it, whatever it holds
};

// How occupations are shown.
enum class OccupationForm : std::uint8_t {
  kAllWithDates,         // after the sex line: "<br>" and each value, with " (date phrase)"
  kFirstBeforeSexPlain,  // before the sex line: the first value, then "<br>"; no date
};

// How the lines of a note follow each other.
enum class NoteForm : std::uint8_t {
  kLineBreaks,  // CONT starts a new line after a line end and "<br>", CONC joins directly
  kOneLine,     // on the note's one line: CONT after "<br>", CONC joined directly
};

// Where and how the change stamps are written.
enum class ChangeStampForm : std::uint8_t {
  kParagraph,   // person: "<p><font size=-1>(...)</font></p>"; family: inside its heading
  kLineBreaks,  // person: "<br><font size=-1>(...)</font><br>"; family: after its heading
};

// What a divorce looks like in a family section.
enum class DivorceForm : std::uint8_t {
  kFilingAndDecree,  // DIVF ("Family.DivorceFiled") then DIV ("Family.Divorced."), between <br>
  kDecreeOnly,       // DIV only (a DIVF line counts as one): "<p>" and "Person.Divorced."
};

// How a residence's address lines are written.
enum class AddressForm : std::uint8_t {
  kCommaSeparated,  // the address parts joined by ", ", then telephone and notes
  kIndented,        // each part after four no-break spaces; telephone, no notes
};

struct PageStyle {
  LinkForm links;
  YearForm years;
  bool nameKeepsTrailingSpaces;  // the display name keeps the spaces after the surname
  bool writesAnchor;             // <a name="id"></a> before each person section
  bool sectionMakesHeading;      // the person section computes its own heading (name, life span)
  bool removesIgnorable;         // _TAG and RIN lines are dropped instead of shown raw
  bool showsPictures;            // the first picture of a person or family is shown, not linked
  bool showsAlias;               // ALIA is shown
  OccupationForm occupations;
  bool eventDatesAsPhrases;  // event dates through the date phrases; else as stored
  bool showsConfirmation;    // CONF/CONL is an event of the section
  NoteForm notes;
  ChangeStampForm changeStamps;
  std::uint32_t familyNumberField;  // family number right-aligned in this many places; 0: plain
  std::string_view marriageKey;     // language key of the marriage line
  bool lineBreakAfterLastChild;     // "<br>" after the list of children
  DivorceForm divorces;
  AddressForm addresses;
  std::uint32_t fixedChartWidth;  // the chart's width whatever the request says; 0: the request's
  bool chartCutsNames;            // names in the chart are cut to the room left
};

// The CGI program's page.
inline constexpr PageStyle kCgiPage{
    .links = LinkForm::kCgiProgram,
    .years = YearForm::kDigitsOnly,
    .nameKeepsTrailingSpaces = false,
    .writesAnchor = false,
    .sectionMakesHeading = false,
    .removesIgnorable = true,
    .showsPictures = true,
    .showsAlias = true,
    .occupations = OccupationForm::kAllWithDates,
    .eventDatesAsPhrases = true,
    .showsConfirmation = true,
    .notes = NoteForm::kLineBreaks,
    .changeStamps = ChangeStampForm::kParagraph,
    .familyNumberField = 0,
    .marriageKey = "Family.Marriage",
    .lineBreakAfterLastChild = true,
    .divorces = DivorceForm::kFilingAndDecree,
    .addresses = AddressForm::kCommaSeparated,
    .fixedChartWidth = 0,
    .chartCutsNames = true,
};

// The static generator's page: the CGI page except in the fields named here.
inline constexpr PageStyle kGeneratorPage = [] {
  PageStyle style = kCgiPage;
  style.links = LinkForm::kGeneratedPages;
  style.years = YearForm::kLastWordWithSpace;
  style.nameKeepsTrailingSpaces = true;
  style.writesAnchor = true;
  style.sectionMakesHeading = true;
  style.removesIgnorable = false;
  style.showsPictures = false;
  style.showsAlias = false;
  style.occupations = OccupationForm::kFirstBeforeSexPlain;
  style.eventDatesAsPhrases = false;
  style.showsConfirmation = false;
  style.notes = NoteForm::kOneLine;
  style.changeStamps = ChangeStampForm::kLineBreaks;
  style.familyNumberField = 5;
  style.marriageKey = "Person.Marriage";
  style.lineBreakAfterLastChild = false;
  style.divorces = DivorceForm::kDecreeOnly;
  style.addresses = AddressForm::kIndented;
  style.fixedChartWidth = 75;
  style.chartCutsNames = false;
  return style;
}();
