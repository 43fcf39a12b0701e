#include "web/request.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// The defaults describe the result of an empty query, so a row lists fields only up to the last
// one that differs.
struct Expected {
  std::string databaseName;
  std::string personId;
  ViewKind view = ViewKind::Person;
  bool complete = false;
  std::uint32_t width = 0;
};

// Leaves out rawQuery and the surname fields, which the tests check themselves.
void ExpectRequest(const PageRequest& actual, const Expected& expected) {
  EXPECT_EQ(actual.databaseName, expected.databaseName);
  EXPECT_EQ(actual.personId, expected.personId);
  EXPECT_EQ(actual.view, expected.view);
  EXPECT_EQ(actual.complete, expected.complete);
  EXPECT_EQ(actual.width, expected.width);
}

// Escapes are decoded before the keys are split, so "D=a%26P=I1" becomes "D=a&P=I1" and gives both
// a database and a person. A plus sign is not turned into a blank. Trailing blanks of a value are
// removed, leading ones kept.
TEST(DecodeQueryTest, DecodesEveryKindOfQuery) {
  // A person id ends after 23 characters: in the row using this, the "V" right behind it is read
  // as the next key although no separator stands between.
  const std::string identifier23(23, 'I');
  // "D=" and the name take 252 characters, "&P=" brings that to 255, so of "I12" only the "I"
  // still fits into 256.
  const std::string longName(250, 'a');
  // The width sticks at 4294967295 when the number is larger, and a later "w=" without digits sets
  // it back to 0. Database names with a slash, backslash, colon, star, question mark or two dots
  // in a row come out empty, while a single dot as in "a.b" is allowed.
  const struct {
    std::string query;
    Expected expected;
  } cases[] = {
      {"D=family&P=I12&V=A%2B&w=80", {"family", "I12", ViewKind::Ancestors, true, 80}},
      {"d=family;p=I12", {"family", "I12"}},
      {"D=family&V=a", {"family", ""}},  // "a" is no view letter; skipped as a key
      {"D=family&V=d", {"", ""}},        // "d" is read as the key D
      {"V=+", {"", "", ViewKind::Person, true}},
      {"V=D&V=E+&V=G", {"", "", ViewKind::ReallyEveryone, true}},
      {"VE+&V=x&V=", {"", "", ViewKind::Everyone, true}},  // complete, once set, stays
      {"V=A%2b", {"", "", ViewKind::Ancestors, true}},
      {"V%3DD", {"", "", ViewKind::Descendants}},
      {"D=my+family", {"my+family", ""}},
      {"D=my%20family", {"my family", ""}},
      {"DSmith", {"Smith", ""}},
      {"D==x", {"=x", ""}},
      {"D= a b  &P=x", {" a b", "x"}},
      {"D=a&D=b&d=c", {"c", ""}},
      {"P=%41%42", {"", "AB"}},
      {"P=%25%34%31", {"", "%41"}},  // a decoded "%" is not decoded again
      {"P=%zz", {"", ""}},           // 35 * 16 + 35 is beyond 255: a blank, then removed
      {"P=%4g", {"", "P"}},          // letters count 10 to 35 in either case
      {"P=50%", {"", "50%"}},
      {"P=a%2", {"", "a%2"}},
      {"P=%%41", {"", "%A"}},
      {"P=%-1x", {"", "%-1x"}},
      {"D=a%00P=I1", {"a", ""}},  // a decoded NUL ends the query
      {"D=a%26P=I1", {"a", "I1"}},
      {"D=a%3BP%3DI1", {"a", "I1"}},
      {"P=" + identifier23 + "VAw=120", {"", identifier23, ViewKind::Ancestors, false, 120}},
      {"P=I12%20%20", {"", "I12"}},
      {"P=%20I12", {"", " I12"}},
      {"w", {}},
      {"w=x", {}},
      {"w=0120", {"", "", ViewKind::Person, false, 120}},
      {"w=4294967295", {"", "", ViewKind::Person, false, 4294967295u}},
      {"w=4294967296", {"", "", ViewKind::Person, false, 4294967295u}},
      {"w=99999999999999999999999&P=x", {"", "x", ViewKind::Person, false, 4294967295u}},
      {"w=80&w=", {}},
      {"X=1&D=fam", {"fam", ""}},  // an unknown key goes with the character after it
      {"Xy", {}},
      {"X", {}},
      {"&&;;", {}},
      {"D=" + longName + "&P=I12", {longName, "I"}},  // handled as its first 256 characters
      {"D=..\\secret", {"", ""}},
      {"D=c:x", {"", ""}},
      {"D=a*b", {"", ""}},
      {"D=a?b", {"", ""}},
      {"D=a/b", {"", ""}},
      {"D=x..y", {"", ""}},
      {"D=%2E%2E%2Fetc%2Fpasswd", {"", ""}},
      {"D=a.b", {"a.b", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const PageRequest request = DecodeQuery(c.query);
    ExpectRequest(request, c.expected);
    // The raw query is kept undecoded, cut at the same capacity as the part that is decoded.
    EXPECT_EQ(request.rawQuery, c.query.substr(0, kQueryCapacity));
  }
}

TEST(DecodeQueryTest, SurnameKeysAreDecodedEachOnItsOwn) {
  const struct {
    std::string query;
    std::string databaseName;
    ViewKind view;
    bool surnameGiven;
    std::string surname;
    std::string initial;
  } cases[] = {
      {"D=family&V=S", "family", ViewKind::Surnames, false, "", ""},
      {"D=family&V=S&L=M", "family", ViewKind::Surnames, false, "", "M"},
      {"D=family&V=S&N=", "family", ViewKind::Surnames, true, "", ""},
      {"D=family&V=S&N=M%C3%BCller", "family", ViewKind::Surnames, true, "M\xC3\xBCller", ""},
      // Separators and keys inside a surname stay in it.
      {"V=S&N=a%26D%3Dother%3BP%3DI1&D=family", "family", ViewKind::Surnames, true,
       "a&D=other;P=I1", ""},
      {"n=Davis;D=family;V=S", "family", ViewKind::Surnames, true, "Davis", ""},
      {"D=family&N=Lee&N=Ng&l=%23", "family", ViewKind::Person, true, "Ng", "#"},
      {"D=family&NLee", "family", ViewKind::Person, true, "Lee", ""},
      {"D=family&N=a%00b", "family", ViewKind::Person, true, "a", ""},
      // A search takes its words from N; a "+" from a form stays for the search to split at.
      {"D=family&V=F&N=van+der%20Berg", "family", ViewKind::Find, true, "van+der Berg", ""},
      {"V=F&D=family", "family", ViewKind::Find, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const PageRequest request = DecodeQuery(c.query);
    EXPECT_EQ(request.databaseName, c.databaseName);
    EXPECT_EQ(request.personId, "");
    EXPECT_EQ(request.view, c.view);
    EXPECT_EQ(request.surnameGiven, c.surnameGiven);
    EXPECT_EQ(request.surname, c.surname);
    EXPECT_EQ(request.initial, c.initial);
    EXPECT_EQ(request.rawQuery, c.query);
  }
}

// A query longer than its capacity is cut; an escape that the cut splits at the end of N or L is
// dropped, so that a surname or the words of a search end in characters the request holds whole.
TEST(DecodeQueryTest, AnEscapeSplitByTheCutIsDropped) {
  const std::string lead = "D=family&V=F&N=";
  // The filler puts the cut behind the fifth character of each tail.
  const std::string filler(kQueryCapacity - lead.size() - 5, 'a');
  const struct {
    std::string tail;  // what the query holds behind the filler
    std::string last;  // the end of the decoded N behind the filler
  } cases[] = {
      {"%C3%BC%C3%BC", "\xC3"},  // cut behind "%C3%B": the "%B" is dropped
      {"x%41%42%43", "xA"},      // behind "x%41%": the "%"
      {"xyz%41%42", "xyz"},      // behind "xyz%4": the "%4"
      {"xy%41%42", "xyA"},       // behind a whole escape: nothing
      {"abcdefgh", "abcde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    const PageRequest request = DecodeQuery(lead + filler + c.tail + "&P=I1");
    EXPECT_EQ(request.rawQuery.size(), kQueryCapacity);
    EXPECT_EQ(request.view, ViewKind::Find);
    EXPECT_EQ(request.surname, filler + c.last);
    EXPECT_EQ(request.personId, "");  // behind the cut
  }
  // Within its capacity a query keeps a "%" at the end of N as it is.
  EXPECT_EQ(DecodeQuery("D=family&V=S&N=50%").surname, "50%");
  EXPECT_EQ(DecodeQuery("D=family&V=S&N=a%4").surname, "a%4");
}

// An escape needs two letters or digits behind the percent sign, otherwise the sign stays as it
// is. One pass is made, so "%2525" ends as "%25". Digits may go up to Z: "%Dz" is 13 * 16 + 35 =
// 243, the byte F3, while "%ZZ" is 595, too large for a byte, and becomes a blank.
TEST(DecodePercentEscapesTest, DecodesOnlyCompleteEscapes) {
  const struct {
    std::string text;
    std::string decoded;
  } cases[] = {
      {"%41%62c", "Abc"}, {"%ff%FF", "\xFF\xFF"}, {"%00x", std::string("\0x", 2)},
      {"%2525", "%25"},   {"a+b", "a+b"},         {"%", "%"},
      {"%4", "%4"},       {"x%41", "xA"},         {"%\xC3\xA9", "%\xC3\xA9"},
      {"%ZZ", " "},       {"%G0", " "},  // 16 * 16 is beyond 255
      {"%Dz", "\xF3"},                   // 13 * 16 + 35
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The decoder changes the string in place, so it gets a copy and the table row stays intact.
    std::string text = c.text;
    DecodePercentEscapes(text);
    EXPECT_EQ(text, c.decoded);
  }
}

TEST(DecodeRequestTest, ReadsQueryString) {
  // The environment the test starts in may already hold the variable. Without it the request
  // equals that of an empty query.
  unsetenv("QUERY_STRING");
  PageRequest request = DecodeRequest();
  ExpectRequest(request, {});
  EXPECT_EQ(request.rawQuery, "");

  // The front part has 14 characters, 314 with the padding, so the raw query is cut to 256. The
  // letters "x" are unknown keys and change no field.
  const std::string query = "D=family&P=I1&" + std::string(300, 'x');
  setenv("QUERY_STRING", query.c_str(), 1);
  request = DecodeRequest();
  ExpectRequest(request, {"family", "I1"});
  EXPECT_EQ(request.rawQuery, query.substr(0, 256));
  // The environment is shared by the whole process, so the variable is removed again for later
  // tests.
  unsetenv("QUERY_STRING");
}

}  // namespace
