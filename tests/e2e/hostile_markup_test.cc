// Databases written to attack the pages, one field at a time, through every view of the CGI
// program and through the generator: the output may hold only the elements and attributes the
// programs write themselves, and the header lines only their fixed shapes. The same check runs in
// the fuzz targets of the whole request and of the generator.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/page_markup.h"
#include "support/test_support.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Markup that would run a script if it reached a page as it is, in the forms a value can take:
// element text, a quoted attribute, an unquoted attribute, a URL.
constexpr std::string_view kAttack = "<img src=x onerror=alert(1)>\"><b onmouseover=alert(2)>'";

struct HostileField {
  std::string_view name;
  // Lines of the requested person I1 (a man with parents, a wife and a child); "{}" stands for
  // the attack.
  std::string_view personLines;
  // The CHAR line of the header.
  std::string_view charLine = "1 CHAR UTF-8";
  // Further records.
  std::string_view records = "";
};

const HostileField kFields[] = {
    {"NAME", "1 NAME John {} /Smith {}/\n"},
    {"SEX", "1 SEX {}\n"},
    {"CHAR", "", "1 CHAR UTF-8{}"},
    {"CHAR as a token with blanks", "", "1 CHAR UTF-8 x=y"},
    {"ALIA", "1 ALIA {}\n"},
    {"OCCU", "1 OCCU {}\n2 DATE {}\n"},
    {"dates", "1 BIRT\n2 DATE {}\n1 DEAT\n2 DATE BET {} AND ABT {}\n"},
    {"places", "1 BIRT\n2 DATE 1850\n2 PLAC {}\n"},
    {"addresses", "1 RESI\n2 DATE 1880\n2 ADDR {}\n3 CONT {}\n3 CITY {}\n3 POST {}\n2 PHON {}\n"},
    {"notes", "1 NOTE {}\n2 CONT {}\n2 CONC {}\n1 NOTE @N1@\n", "1 CHAR UTF-8",
     "0 @N1@ NOTE {}\n1 CONT {}\n"},
    {"FILE", "1 OBJE\n2 FILE {}\n2 TITL {}\n1 OBJE\n2 FILE javascript:alert(3)\n"},
    {"TITL", "1 TITL {}\n"},
    {"user tags", "1 _MILT {}\n1 REFN {}\n1 {} {}\n"},
    {"change stamp", "1 CHAN\n2 DATE {}\n3 TIME {}\n"},
    {"pointer values", "1 ASSO @{}@\n1 FAMS @F{}@\n"},
    {"database names in pointers", "1 FAMS @x{}:F1@\n1 FAMS @{}:F9@\n"},
    {"sources and citations",
     "1 SOUR @S1@\n2 PAGE {}\n2 DATA\n3 DATE {}\n3 TEXT {}\n2 QUAY {}\n2 NOTE {}\n"
     "1 SOUR {}\n2 CONT {}\n",
     "1 CHAR UTF-8",
     "0 @S1@ SOUR\n1 TITL {}\n1 ABBR {}\n1 AUTH {}\n1 PUBL {}\n1 TEXT {}\n1 REPO @R1@\n"
     "2 CALN {}\n3 MEDI {}\n1 OBJE\n2 FILE {}\n"
     "0 @R1@ REPO\n1 NAME {}\n1 ADDR {}\n1 WWW javascript:alert(4)\n1 WWW {}\n1 EMAIL {}\n"},
    {"media records", "1 OBJE @M1@\n2 TITL {}\n1 OBJE @M2@\n1 OBJE @M3@\n1 WWW {}\n",
     "1 CHAR UTF-8",
     "0 @M1@ OBJE\n1 FILE {}\n2 FORM {}\n2 TITL {}\n"
     "0 @M2@ OBJE\n1 FILE javascript:alert(5)\n2 FORM URL\n"
     "0 @M3@ OBJE\n1 FILE https://example.org/{}\n2 FORM image/jpeg\n1 NOTE {}\n"},
    {"shared notes", "1 SNOTE @N2@\n", "1 GEDC\n2 VERS 7.0",
     "0 @N2@ SNOTE {}\n1 MIME text/html\n1 CONT <a href=\"javascript:x\">{}</a>\n"},
    {"families", "", "1 CHAR UTF-8", "0 @F9@ FAM\n1 HUSB @I4@\n1 ENGA {}\n2 DATE {}\n"},
};

// The attack put in for every "{}".
std::string WithAttack(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "{}") {
      out += kAttack;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Database(const HostileField& field) {
  // The field's lines come first: the pages take the first NAME, SEX or BIRT line.
  return "0 HEAD\n" + WithAttack(field.charLine) + "\n" + "0 @I1@ INDI\n" +
         WithAttack(field.personLines) +
         "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 3 MAR 1850\n1 FAMC @F1@\n1 FAMS @F2@\n" +
         "0 @I2@ INDI\n1 NAME Father /Smith/\n1 SEX M\n1 FAMS @F1@\n"
         "0 @I3@ INDI\n1 NAME Mother /Jones/\n1 SEX F\n1 FAMS @F1@\n"
         "0 @I4@ INDI\n1 NAME Wife /Brown/\n1 SEX F\n1 FAMS @F2@\n"
         "0 @I5@ INDI\n1 NAME Child /Smith/\n1 SEX F\n1 FAMC @F2@\n"
         "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n"
         "0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I4@\n1 CHIL @I5@\n1 MARR\n2 DATE 1875\n" +
         WithAttack(field.records) + "0 TRLR\n";
}

// Every view of the CGI program, on the person I1 where a view takes one.
const char* const kQueries[] = {
    "D=family&P=I1",       "D=family&P=I1&V=A",  "D=family&P=I1&V=A%2B",
    "D=family&P=I1&V=D",   "D=family&P=I1&V=D%2B", "D=family&V=E",
    "D=family&V=E%2B",     "D=family&V=G",       "D=family&V=G%2B",
    "D=family&V=S",        "D=family&V=S&L=S",   "D=family&V=S&N=Smith",
    "D=family&V=F&N=john", "D=family&V=F&N=smith+john", "D=family&V=F&N=",
    "D=family&P=I2",       "D=family&P=F2",      "D=family&P=N1",
    // The pages of records that are not people.
    "D=family&P=S1",       "D=family&P=R1",      "D=family&P=M1",
    "D=family&P=M2",       "D=family&P=M3",      "D=family&P=N2",
    "D=family&P=F9",
};

// The check itself: the design's markup passes, anything a value could smuggle in does not.
TEST(HostileMarkup, TheCheckTellsTheProgramsMarkupFromSmuggledMarkup) {
  const char* const sound[] = {
      "<html><head><title>\r\nJohn</title></head>\r\n<body text=\"#000000\" bgcolor=\"#FFFFCC\">",
      "<TABLE BORDER=0 CELLPADDING=10 RULES=\"ROWS\" ><TR ALIGN=CENTER VALIGN=TOP><TD>x</TD>",
      "<a href=\"tolvar.cmd?D=family&P=I1&w=120\">John &lt;img&gt;</a><a name=\"I1\"></a>",
      "<a href=#I1>x</a> <a href=other.html#I9>y</a> <a href=\"https://example.org/a:b\">z</a>",
      "<img style=\"float: right;\" src=\"/images/a.jpg\" alt=\"a &quot;b\" title=\"c\">",
      "<form method=\"get\" action=\"tolvar.cmd\"><input type=hidden name=\"D\" value=\"x\">",
      "a < b, 3<4 and <PRE>|--John</PRE><font color=RED>1</font><em>(+ x)</em><b>y</b><br><hr>",
  };
  for (const char* html : sound) EXPECT_EQ(FindMarkupProblem(html), "") << html;
  const char* const smuggled[] = {
      "<img src=x onerror=alert(1)>",
      "<script>alert(1)</script>",
      "<a href=\"javascript:alert(1)\">x</a>",
      "<a href=\"JaVa&#x53;cript&colon;alert(1)\">x</a>",
      "<a href=\" java\tscript:alert(1)\">x</a>",
      "<a href=data:text/html,x>x</a>",
      "<img src=\"a.jpg\" alt=\"x\" \"><b>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\"><x y=\"\" >",
      "<font color=RED onmouseover=x>",
      "<!-- x -->",
      "<a href=\"x\"",
      "<td style=\"x\">",
  };
  for (const char* html : smuggled) EXPECT_NE(FindMarkupProblem(html), "") << html;

  EXPECT_EQ(FindResponseProblem("Last-Modified: Tue, 01 Jan 1980 00:00:00 GMT\r\n"
                                "Cache-Control: max-age=3600, must-revalidate\r\n"
                                "Content-type: text/html; charset=IBM850\r\n\r\n<html>"),
            "");
  EXPECT_EQ(FindHeaderProblem("Status: 404 Not Found\r\nContent-type: text/html; charset=UTF-8"),
            "");
  for (const char* headers : {
           "Content-type: text/html; charset=UTF-8\"><script>",
           "Content-type: text/html; charset=UTF-8 x",
           "Content-type: text/html; charset=",
           "Last-Modified: yesterday",
           "Set-Cookie: a=b",
           "Status: 200 OK\nX: y",
       }) {
    EXPECT_NE(FindHeaderProblem(headers), "") << headers;
  }
  EXPECT_NE(FindResponseProblem("Content-type: text/html; charset=UTF-8\r\n<html>"), "");
}

TEST(HostileMarkup, NoFieldBecomesMarkupInAnyViewOrInTheGeneratedPage) {
  for (const HostileField& field : kFields) {
    SCOPED_TRACE(field.name);
    TempDir site;
    ASSERT_EQ(mkdir(site.File("data").c_str(), 0755), 0);
    const std::string database = Database(field);
    WriteFile(site.File("data/family.GED"), database);
    for (const char* query : kQueries) {
      SCOPED_TRACE(query);
      ProgramRun run;
      run.program = TOLVAR_PATH;
      run.workingDirectory = site.Path();
      run.environment = {{"TZ", "UTC"}, {"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}};
      const ProgramResult result = RunProgram(run);
      ASSERT_EQ(result.exitStatus, 0);
      EXPECT_EQ(FindResponseProblem(result.standardOutput), "");
    }
    WriteFile(site.File("family.GED"), database);
    ProgramRun generator;
    generator.program = VESMARK_PATH;
    generator.arguments = {"family"};
    generator.workingDirectory = site.Path();
    generator.unsetEnvironment = {"HTTP_ACCEPT_LANGUAGE"};
    ASSERT_EQ(RunProgram(generator).exitStatus, 0);
    const std::optional<std::string> page = ReadFile(site.File("family.html"));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(FindMarkupProblem(*page), "");
  }
}

// The request's own values (database, person, view, the raw query on the error page) stay text.
TEST(HostileMarkup, RequestValuesStayText) {
  TempDir site;
  ASSERT_EQ(mkdir(site.File("data").c_str(), 0755), 0);
  WriteFile(site.File("data/family.GED"), Database(kFields[0]));
  const std::string attack = "%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E%22%3E%3Cb%20x%3D'";
  for (const std::string& query :
       {"D=" + attack, "D=family&P=" + attack, "D=family&P=I1&V=" + attack,
        "D=family&P=I1&w=" + attack, "D=family&V=S&N=" + attack, "D=family&V=S&L=" + attack,
        "D=family&V=F&N=" + attack, "D=family&V=F&w=80&N=john+" + attack,
        attack + "=" + attack}) {
    SCOPED_TRACE(query);
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = site.Path();
    run.environment = {{"TZ", "UTC"}, {"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", attack}};
    const ProgramResult result = RunProgram(run);
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(FindResponseProblem(result.standardOutput), "");
  }
}

}  // namespace
