// A language file with short bracketed texts, a temporary data directory for databases, and
// rendering into a string: what the renderer tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "localisation/language.h"
#include "render/page.h"
#include "support/test_support.h"

namespace render_testing {

// Every key the renderers look up, each with a text that shows where it stands.
inline constexpr std::string_view kLanguageFile =
    "month.1 January\nmonth.2 February\nmonth.3 March\nmonth.4 April\nmonth.5 May\n"
    "month.6 June\nmonth.7 July\nmonth.8 August\nmonth.9 September\nmonth.10 October\n"
    "month.11 November\nmonth.12 December\n"
    "Date.about about %a\nDate.calculated calculated %a\nDate.estimated estimated %a\n"
    "Date.from from %a\nDate.to to %a\nDate.fromto from %a to %b\nDate.before before %a\n"
    "Date.after after %a\nDate.between between %a and %b\n"
    "Brelok.NameNotRecorded [unnamed]\nPerson.NoName [no name]\nPerson.Alias [alias]\n"
    "Person.Sex [sex]\nPerson.Born.M [born]\nPerson.Born.F [born-f]\n"
    "Person.Baptised.M [baptised]\nPerson.Confirmed.M [confirmed]\n"
    "Person.Emigrated.M [emigrated]\nPerson.Immigrated.M [immigrated]\n"
    "Person.Baptised.F [baptised-f]\nPerson.Emigrated.F [emigrated-f]\n"
    "Person.Immigrated.F [immigrated-f]\n"
    "Person.Died.M [died]\nPerson.Died.F [died-f]\nPerson.Buried.M [buried]\n"
    "Person.Cremated.M [cremated]\nPerson.Divorced.M [p-divorced]\nPerson.Divorced.F "
    "[p-divorced-f]\n"
    "Person.NotRecorded [not recorded]\nPerson.DateNotRecorded [no date]\n"
    "Person.Residence [residence]\nPerson.Father [father]\nPerson.Mother [mother]\n"
    "Person.Family [family]\nPerson.Marriage [p-married]\nPerson.Husband [husband]\n"
    "Person.Wife [wife]\nPerson.Children [children]\nPerson.Notes [notes]\n"
    "Person.MarriageNotes [family notes]\nPerson.Changed [changed]\n"
    "Person.OtherDetails [other]\nPerson.OtherMarriageDetails [other family]\n"
    "Person.DetailsWithheld [withheld]\n"
    "Family.Marriage [married]\nFamily.DivorceFiled [divorce filed]\n"
    "Family.Divorced.M [divorced]\nFamily.Divorced.F [divorced-f]\n"
    // Facts in words, sources and citations.
    "Event.ADOP \"[adoption] \"\nEvent.BIRT \"[birth] \"\nEvent.CENS \"[census] \"\n"
    "Event.EVEN \"[event] \"\nEvent.FACT \"[fact] \"\nEvent.RELI \"[religion] \"\n"
    "Event.IDNO \"[idno] \"\nEvent.OCCU \"[occupation] \"\nEvent.ENGA \"[engaged] \"\n"
    "Event.MARR \"[marriage] \"\nEvent.NCHI \"[children count] \"\n"
    "Event.BAPM \"[baptism] \"\nEvent.DIV \"[divorce] \"\n"
    "Event.Age \"[age] \"\nEvent.Cause \"[cause] \"\nEvent.Agency \"[agency] \"\n"
    "Source.Heading [sources]\nSource.Page \"[page] \"\nSource.Date \"[date] \"\n"
    "Source.Text \"[text] \"\nSource.Quality \"[quality] \"\nSource.Quality.3 [primary]\n"
    "Source.Author \"[author] \"\nSource.Publication \"[publication] \"\n"
    "Source.ShortTitle \"[short] \"\nSource.Repository \"[repository] \"\n"
    "Source.CallNumber \"[call number] \"\nRecord.Web \"[web] \"\nRecord.Email \"[email] \"\n"
    "Media.Link \"[media] \"\nRecord.Note [note %a]\nRecord.Family [family of %a]\n"
    "Record.Other [record %a]\n"
    // GEDCOM 7
    "Person.Unknown [unknown]\nPerson.UnknownPhrase [unknown: %a]\n"
    "Date.BCE %a BCE\nDate.calendar %a [%b]\nCalendar.JULIAN julian\nCalendar.FRENCH_R french\n"
    "Calendar.HEBREW hebrew\nCalendar.ROMAN roman\nCalendar.UNKNOWN unknown-calendar\n"
    "Age.less [less than %a]\nAge.more [more than %a]\n"
    "Age.year %1 year\nAge.years %1 years\nAge.month %1 month\nAge.months %1 months\n"
    "Age.week %1 week\nAge.weeks %1 weeks\nAge.day %1 day\nAge.days %1 days\n"
    "Age.CHILD child\nAge.INFANT infant\nAge.STILLBORN stillborn\n"
    "Person.Sex.X [sex-x]\nPerson.Sex.U [sex-u]\nPerson.Created [created]\n"
    "NoEvent.MARR [no marriage]\nNoEvent.BIRT [no birth]\nNoEvent.NATU [no naturalization]\n"
    "NoEvent.other [did not happen: %a]\n";

// Each test gets a fresh object of this class, and so its own directory, language and databases.
// The directories it sets stay in force outside the object, so SetUp and TearDown work as a pair.
// A derived fixture that overrides SetUp has to call this one first, because Database and Render
// depend on what it prepares.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist, and its directory has to be set, before OpenLanguage runs. The name
    // is made of the two arguments given there: "Tolvar" and "EN" make Tolvar.EN.lng.
    testing_support::WriteFile(dir_.File("Tolvar.EN.lng"), kLanguageFile);
    SetLanguageDirectory(dir_.Path());
    language_ = OpenLanguage("Tolvar", "EN");
    // A fatal failure leaves only this function. GoogleTest then skips the test body but still
    // runs TearDown, while a derived SetUp goes on after its call to this one.
    ASSERT_NE(language_, nullptr);
    std::filesystem::create_directory(dir_.File("data"));
    // The data directory is set with a slash at its end, in the same form as the "data/" that
    // TearDown puts back.
    SetDataDirectory(dir_.File("data") + "/");
  }
  // Runs before the members are destroyed, so the databases and the language are closed while dir_
  // still exists. Putting the directories back keeps the next test in the same process from
  // looking into this test's directory.
  void TearDown() override {
    CloseAllDatabases();
    SetDataDirectory("data/");
    CloseLanguage(&language_);
    SetLanguageDirectory("");
  }

  // Writes data/<name>.GED with `lines` and opens it.
  GedcomDatabase* Database(const std::string& name, std::string_view lines) {
    // The name is used twice: "rec" writes data/rec.GED and is then opened as plain "rec". A test
    // may call this several times with different names, and records of one database can then point
    // into another, as @other:I1@ does.
    testing_support::WriteFile(dir_.File("data/" + name + ".GED"), lines);
    GedcomDatabase* db = nullptr;
    // ASSERT_TRUE would not compile here, since it needs a function that returns void. After a
    // failed opening the test therefore goes on with whatever pointer db holds.
    EXPECT_TRUE(OpenDatabase(name, &db));
    return db;
  }

  // What `write` writes into a page of `style`.
  template <typename Write>
  std::string Render(const PageStyle& style, Write write, std::uint32_t width = 0,
                     const GedcomDatabase* mainDatabase = nullptr, bool utf8 = false,
                     const PrivacyRule* privacy = nullptr, RecordSummaries* summaries = nullptr,
                     PageSources* sources = nullptr) {
    // Declared outside the block so that it outlives the sink, which writes through its address.
    std::string written;
    {
      OutputSink out(&written);
      const Page page{.out = out,
                      .style = style,
                      .language = language_,
                      .width = width,
                      .mainDatabase = mainDatabase,
                      .utf8 = utf8,
                      .privacy = privacy,
                      .summaries = summaries,
                      .sources = sources};
      // Any result of the callback is dropped. A test that needs more than the written text, such
      // as a title, assigns it to a variable captured by reference.
      write(page);
      // The sink is finished and destroyed before the text is returned, so the caller never gets a
      // string that is still being written to.
      EXPECT_TRUE(out.Finish());
    }
    return written;
  }

  testing_support::TempDir dir_;
  // Null until SetUp has opened the language; Render hands this same handle to each page.
  LanguageHandle language_ = nullptr;
};

// `count` times "&nbsp;".
inline std::string Nbsp(int count) {
  // Nbsp(2) gives "&nbsp;&nbsp;"; a count of zero or below gives an empty string.
  std::string out;
  for (int i = 0; i < count; ++i) out += "&nbsp;";
  return out;
}

}  // namespace render_testing
