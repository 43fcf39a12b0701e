// Notes, residences, pictures, change stamps and pointers.
#include <gtest/gtest.h>

#include <string>

#include "render/change_stamps.h"
#include "render/event_details.h"
#include "render/image.h"
#include "render/notes.h"
#include "render/pointers.h"
#include "render/render_fixture.h"
#include "support/record_text.h"

namespace {

using render_testing::Nbsp;
using testing_support::RecordTreeFromText;

// Checks the writers of small page parts by feeding them records parsed from GEDCOM text and
// comparing the exact HTML that comes out. A writer gets the record list by pointer and removes
// the records it has used, so there are two results to look at: the text written and what is left
// in the list. `Both` runs one writer on two copies of the same records, one for each page style;
// the picture test uses the CGI style alone. The last test writes no page: it reads pointer texts
// into a database and an id, and fills a list of databases without repeats.
class SmallRenderersTest : public render_testing::RenderTest {
 protected:
  // What `write` writes for a record made of `lines`, in both page styles, with what is left of
  // the record after it as raw text in `*left` (for the CGI run).
  template <typename Write>
  std::pair<std::string, std::string> Both(const std::string& lines, Write write,
                                           std::string* left = nullptr) {
    // Each style needs a tree of its own. With a shared list the second run would find the notes
    // or the CHAN already gone and write nothing.
    RecordList cgiList = RecordTreeFromText(lines);
    RecordList generatorList = RecordTreeFromText(lines);
    // A braced list is evaluated from left to right, so the CGI run comes first and its text is
    // `first`.
    std::pair<std::string, std::string> written{
        Render(kCgiPage, [&](const Page& page) { write(page, &cgiList); }),
        Render(kGeneratorPage, [&](const Page& page) { write(page, &generatorList); })};
    if (left != nullptr) {
      // A string handed to several calls must not keep the earlier result: ChangeStamps passes the
      // same one twice, and "NAME x|" would still be in it at the second check.
      left->clear();
      // The walk follows `next` only, so children of a record that is left do not show. The bar
      // closes each text: one NOTE gives "NOTE later|", an empty list gives "".
      for (const RecordNode* node = cgiList.get(); node != nullptr; node = node->next.get()) {
        *left += node->text + "|";
      }
    }
    return written;
  }
};

TEST_F(SmallRenderersTest, NotesJoinTheirContinuations) {
  // N1 has text with markup and a continuation, N2 refers to itself, and N9, used below, does not
  // exist. A note that follows a self-reference without a stop would never end.
  GedcomDatabase* db = Database("notes",
                                "0 HEAD\n0 @N1@ NOTE Kept <apart>\n1 CONT second\n"
                                "0 @N2@ NOTE @N2@\n0 TRLR\n");
  struct Case {
    std::string name;
    std::string lines;
    std::string cgi;
    std::string generator;
  };
  // The styles differ in line ends only. On the CGI page, text joined by CONC is followed by a
  // line end before the next break tag, while the generator page goes straight on to the tag. A
  // note without continuations closes directly after its text on the CGI page, but after a line
  // end on the generator page.
  const Case cases[] = {
      {"CONC joins, CONT breaks", "1 NOTE Anna\n2 CONC bella\n2 CONT Line two\n2 SOUR @S1@\n",
       "<h3>[notes]</h3>\r\n<p>\r\nAnnabella\r\n<br>Line two\r\n</p>\r\n",
       "<h3>[notes]</h3>\r\n<p>\r\nAnnabella<br>Line two\r\n</p>\r\n"},
      // A CONC after a CONT (or after another CONC) joins without a line end, which a browser
      // would show as a blank inside the word.
      {"CONC after CONT joins too",
       "1 NOTE his\n2 CONT Ger\n2 CONC man papers\n2 CONT the fam\n2 CONC i\n2 CONC ly\n",
       "<h3>[notes]</h3>\r\n<p>\r\nhis<br>German papers\r\n<br>the family\r\n</p>\r\n",
       "<h3>[notes]</h3>\r\n<p>\r\nhis<br>German papers<br>the family\r\n</p>\r\n"},
      {"empty note skipped, heading once", "1 NOTE\n1 NOTE x\n1 NOTE y\n",
       "<h3>[notes]</h3>\r\n<p>\r\nx</p>\r\n<p>\r\ny</p>\r\n",
       "<h3>[notes]</h3>\r\n<p>\r\nx\r\n</p>\r\n<p>\r\ny\r\n</p>\r\n"},
      {"note record by pointer", "1 NOTE @N1@\n",
       "<h3>[notes]</h3>\r\n<p>\r\nKept &lt;apart&gt;<br>second\r\n</p>\r\n",
       "<h3>[notes]</h3>\r\n<p>\r\nKept &lt;apart&gt;<br>second\r\n</p>\r\n"},
      // A pointer to nothing ends the notes; one that points to itself ends too.
      {"missing record", "1 NOTE @N9@\n1 NOTE later\n", "", ""},
      {"record pointing to itself", "1 NOTE @N2@\n", "", ""},
      {"no note", "1 NAME x\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [cgi, generator] = Both(c.lines, [&](const Page& page, RecordList* list) {
      WriteNotes(page, db, list, "Person.Notes", 3);
    });
    EXPECT_EQ(cgi, c.cgi);
    EXPECT_EQ(generator, c.generator);
  }
  // This run looks at the list instead of the text: the NOTE whose record is missing is removed
  // before the writer stops, and the one behind it stays.
  std::string left;
  Both(
      "1 NOTE @N9@\n1 NOTE later\n",
      [&](const Page& page, RecordList* list) { WriteNotes(page, db, list, "", 0); }, &left);
  EXPECT_EQ(left, "NOTE later|");
}

TEST_F(SmallRenderersTest, ResidenceDetails) {
  // The database holds no individuals or notes, so everything written comes from the lines of the
  // case.
  GedcomDatabase* db = Database("res", "0 HEAD\n0 TRLR\n");
  const std::string sep = "<br>" + Nbsp(4);
  struct Case {
    std::string name;
    std::string lines;
    std::string cgi;
    std::string generator;
  };
  // Address parts are joined by a comma and a blank on the CGI page and by four non-breaking
  // spaces on the generator page. A date directly before an address gets a colon on the CGI page:
  // DATE 1900 and ADDR Main St start as "1900: Main St".
  const Case cases[] = {
      // An empty ADDR value leaves the place's separator in force.
      {"date, place, address parts",
       "1 DATE ABT 1850\n1 PLAC Bergen\n1 ADDR\n2 CITY Oslo\n2 CTRY NO\n",
       "about 1850" + sep + "Bergen" + sep + "Oslo, NO",
       "about 1850" + sep + "Bergen" + Nbsp(4) + "Oslo" + Nbsp(4) + "NO"},
      // An address with text of its own is written once, as that text; its structured parts
      // are written only for an address without text.
      {"address after nothing", "1 ADDR Main St\n2 POST 1234\n", "Main St",
       Nbsp(4) + "Main St"},
      {"date then address", "1 DATE 1900\n1 ADDR Main St\n2 CONT Back yard\n2 ADR1\n",
       "1900: Main St, Back yard", "1900" + Nbsp(4) + "Main St" + Nbsp(4) + "Back yard"},
      {"address text and the same in parts",
       "1 ADDR 23 Warwick Road\n2 CONT Guildford GU1 4QT\n2 ADR1 23 Warwick Road\n"
       "2 CITY Guildford\n2 POST GU1 4QT\n2 CTRY England\n",
       "23 Warwick Road, Guildford GU1 4QT",
       Nbsp(4) + "23 Warwick Road" + Nbsp(4) + "Guildford GU1 4QT"},
      {"parts of an address without text", "1 ADDR\n2 ADR1 Main St\n2 POST 1234\n",
       "Main St, 1234", Nbsp(4) + "Main St" + Nbsp(4) + "1234"},
      {"telephone and notes", "1 PHON 555\n1 NOTE see <this>\n",
       Nbsp(4) + "555<p>\r\nsee &lt;this&gt;</p>\r\n", Nbsp(4) + "555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string left;
    const auto [cgi, generator] = Both(
        c.lines, [&](const Page& page, RecordList* list) { WriteEventDetails(page, db, list); },
        &left);
    EXPECT_EQ(cgi, c.cgi);
    EXPECT_EQ(generator, c.generator);
    // Details that are not shown must be taken too, such as the ADR1 and CITY below an address
    // that has text of its own. Otherwise they would turn up again in whatever is written from the
    // list later.
    EXPECT_EQ(left, "");
  }
}

TEST_F(SmallRenderersTest, PicturePathsAndTitles) {
  struct Case {
    std::string name;
    std::string lines;
    bool family;
    std::string written;
  };
  const std::string img = "<img style=\"float: right;\" src=\"";
  // Only the part behind the last slash is kept and put under /images/, so C:/Photos/anna.jpg
  // becomes /images/anna.jpg, while a path already under /Images/ stays as it is. The title is the
  // TITL text if there is one, otherwise the heading for a person and no title attribute for a
  // family.
  const Case cases[] = {
      {"drive path", "1 OBJE\n2 FILE C:/Photos/anna.jpg\n", false,
       img + "/images/anna.jpg\" alt=\"/images/anna.jpg\" title=\"Anna&nbsp;&nbsp;1850 - \">\r\n"},
      {"under /Images already", "1 OBJE\n2 FILE /Images/a.jpg\n2 TITL Wedding\n", false,
       img + "/Images/a.jpg\" alt=\"/Images/a.jpg\" title=\"Wedding\">\r\n"},
      {"backslashes are not separators", "1 OBJE\n2 FILE photos\\anna.jpg\n", true,
       img + "/images/photos\\anna.jpg\" alt=\"/images/photos\\anna.jpg\">\r\n"},
      {"family title", "1 OBJE\n2 FILE a.jpg\n2 TITL Us\n", true,
       img + "/images/a.jpg\" alt=\"/images/a.jpg\" title=\"Us\">\r\n"},
      {"hostile path and title", "1 OBJE\n2 FILE x\" onload=\"f()\n2 TITL <b>\"\n", false,
       img + "/images/x&quot; onload=&quot;f()\" alt=\"/images/x&quot; onload=&quot;f()\" "
             "title=\"&lt;b&gt;&quot;\">\r\n"},
      {"empty file", "1 OBJE\n2 FILE\n", false, ""},
      {"no picture", "1 NAME x\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordList list = RecordTreeFromText(c.lines);
    EXPECT_EQ(Render(kCgiPage,
                     [&](const Page& page) {
                       WriteImage(page, &list, "Anna&nbsp;&nbsp;1850 - ", c.family);
                     }),
              c.written);
  }
  // Only the first OBJE is taken.
  RecordList two = RecordTreeFromText("1 OBJE\n2 FILE a.jpg\n1 OBJE\n2 FILE b.jpg\n");
  // The text only has to be non-empty here; what counts is the list, from which the first OBJE
  // must be gone while the second remains.
  EXPECT_NE(Render(kCgiPage, [&](const Page& page) { WriteImage(page, &two, "", true); }), "");
  // A fatal check, because the next line follows the pointer.
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->children->text, "FILE b.jpg");
  // The heading is page HTML: only its quotes change inside the title.
  RecordList quoted = RecordTreeFromText("1 OBJE\n2 FILE a.jpg\n");
  // The heading's ampersand is already escaped, and escaping it again would show the entity as
  // text.
  EXPECT_EQ(
      Render(kCgiPage,
             [&](const Page& page) { WriteImage(page, &quoted, "Anna \"Nan\" &amp;", false); }),
      img + "/images/a.jpg\" alt=\"/images/a.jpg\" title=\"Anna &quot;Nan&quot; &amp;\">\r\n");
}

TEST_F(SmallRenderersTest, ChangeStamps) {
  // The TIME below the date appears in none of the expected stamps, and the NAME behind the CHAN
  // shows that nothing more than the CHAN is taken.
  const std::string lines = "1 CHAN\n2 DATE 1 JAN 2000\n3 TIME 12:00\n1 NAME x\n";
  const auto person =
      Both(lines, [](const Page& page, RecordList* l) { WritePersonChangeStamp(page, l); });
  EXPECT_EQ(person.first, "<p><font size=-1>([changed] 1 JAN 2000)</font></p>");
  EXPECT_EQ(person.second, "<br><font size=-1>([changed] 1 JAN 2000)</font><br>");
  std::string left;
  const auto family = Both(
      lines, [](const Page& page, RecordList* l) { WriteFamilyChangeStamp(page, l); }, &left);
  EXPECT_EQ(family.first,
            "<font size=-1 style=\"normal\">&nbsp;&nbsp;([changed] 1 JAN 2000)</font>");
  EXPECT_EQ(family.second, "<font size=-1>([changed] 1 JAN 2000)</font><br><br>");
  EXPECT_EQ(left, "NAME x|");
  // A CHAN without a date is taken and shows nothing.
  const auto undated = Both(
      "1 CHAN\n2 NOTE x\n",
      [](const Page& page, RecordList* l) { WritePersonChangeStamp(page, l); }, &left);
  EXPECT_EQ(undated.first, "");
  EXPECT_EQ(left, "");
}

TEST_F(SmallRenderersTest, PointersLeadIntoDatabases) {
  GedcomDatabase* home = Database("home", "0 HEAD\n0 TRLR\n");
  GedcomDatabase* other = Database("other", "0 HEAD\n0 TRLR\n");
  struct Case {
    std::string value;
    GedcomDatabase* database;
    std::string id;
  };
  // A prefix names the database whatever its case, and an unknown one gives a null database but
  // still the id. An empty prefix is no prefix: the colon stays in the id. The closing sign may be
  // missing, an id is cut after 23 characters (30 become 23), and a value without the opening sign
  // gives an empty id and leaves the database as it was.
  const Case cases[] = {
      {"@I12@", home, "I12"},
      {"@other:I12@", other, "I12"},
      {"@OTHER:I12@", other, "I12"},
      {"@I12", home, "I12"},
      {"@:I12@", home, ":I12"},
      {"@nosuch:I12@", nullptr, "I12"},
      {"@" + std::string(30, 'x') + "@", home, std::string(23, 'x')},
      {"I12", home, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    GedcomDatabase* database = home;
    // The old value shows that the id is overwritten for every input, even one that is no pointer.
    std::string id = "stale";
    ParsePointer(c.value, &database, &id);
    EXPECT_EQ(database, c.database);
    EXPECT_EQ(id, c.id);
  }
  // The list starts with `home`, so registering it again, `other` twice and a null pointer adds
  // just one entry.
  DatabaseList list(home);
  RegisterDatabase(other, &list);
  RegisterDatabase(home, &list);
  RegisterDatabase(other, &list);
  RegisterDatabase(nullptr, &list);
  EXPECT_EQ(list.databases, (std::vector<GedcomDatabase*>{home, other}));
}

}  // namespace
