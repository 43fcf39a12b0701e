#include "render/pedigree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/render_fixture.h"

namespace {

class PedigreeTest : public render_testing::RenderTest {
 protected:
  // The chart of person `id` of `db`.
  std::string Chart(GedcomDatabase* db, std::string_view id, const PageStyle& style,
                    std::uint32_t width, bool utf8 = false) {
    RecordList record;
    SeekRecord(db, id);
    ReadRecordTree(db, &record);
    const std::string written = Render(
        style, [&](const Page& page) { WritePedigree(page, id, db, record.get()); }, width, db,
        utf8);
    EXPECT_NE(record, nullptr);  // only read
    return written;
  }
};

// A root R and a line of fathers A1, A2, … A<count>, each named with `nameLength` characters.
std::string FatherLine(int count, std::size_t nameLength) {
  std::string lines = "0 HEAD\n0 @R@ INDI\n1 NAME R\n1 FAMC @F1@\n";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    lines += "0 @F" + n + "@ FAM\n1 HUSB @A" + n + "@\n";
    lines += "0 @A" + n + "@ INDI\n1 NAME " + std::string(nameLength - n.size(), 'a') + n + "\n";
    if (i < count) lines += "1 FAMC @F" + std::to_string(i + 1) + "@\n";
  }
  return lines + "0 TRLR\n";
}

// The chart of FatherLine with its fathers at `columns` (the last without parents), the names
// shown as `shown` gives them.
template <typename Shown>
std::string FatherChart(const std::vector<int>& columns, Shown shown) {
  std::string chart = "<PRE>\r\n";
  for (std::size_t i = columns.size(); i-- > 0;) {
    const std::string n = std::to_string(i + 1);
    chart += std::string(static_cast<std::size_t>(columns[i]), ' ') + ".--" + shown(i, n) +
             (i + 1 < columns.size() ? "--|" : "") + "\r\n";
  }
  return chart + "  |----R\r\n</PRE>\r\n";
}

TEST_F(PedigreeTest, GenerationsStepRightUntilTheWidthIsUsed) {
  GedcomDatabase* db = Database("line", FatherLine(6, 20));
  std::string width;
  const auto link = [&](std::size_t, const std::string& n, std::size_t cut = 20) {
    return "<a href=\"tolvar.cmd?D=line&P=A" + n + width + "\">" +
           (std::string(20 - n.size(), 'a') + n).substr(0, cut) + "</a>";
  };
  // Width 120: fathers at 2, 27, 52, 77 and 102; the one at 102 has 18 places, two of them for
  // "--", so his name is cut to 16 and his parents are not drawn.
  EXPECT_EQ(Chart(db, "R", kCgiPage, 0),
            FatherChart({2, 27, 52, 77, 102}, [&](std::size_t i, const std::string& n) {
              return link(i, n, i == 4 ? 16 : 20);
            }));
  // Above 500 is 500: all six fit. The links carry the width of the request.
  width = "&w=1000";
  EXPECT_EQ(Chart(db, "R", kCgiPage, 1000),
            FatherChart({2, 27, 52, 77, 102, 127},
                        [&](std::size_t i, const std::string& n) { return link(i, n); }));
  // The generator's chart: width 75, names whole, links within the pages.
  GedcomDatabase* wide = Database("wide", FatherLine(4, 30));
  EXPECT_EQ(Chart(wide, "R", kGeneratorPage, 300),
            FatherChart({2, 37, 72}, [](std::size_t, const std::string& n) {
              return "<a href=#A" + n + ">" + std::string(30 - n.size(), 'a') + n + "</a>";
            }));
}

TEST_F(PedigreeTest, NarrowChartsCutThenVanish) {
  GedcomDatabase* db = Database("line", FatherLine(2, 20));
  // Width 30: A1 at column 2 fits whole; A2 at column 27 has three places: "--" and one
  // character of his name.
  EXPECT_EQ(Chart(db, "R", kCgiPage, 30),
            "<PRE>\r\n" + std::string(27, ' ') +
                ".--<a href=\"tolvar.cmd?D=line&P=A2&w=30\">a</a>\r\n" +
                "  .--<a href=\"tolvar.cmd?D=line&P=A1&w=30\">aaaaaaaaaaaaaaaaaaa1</a>--|\r\n"
                "  |----R\r\n</PRE>\r\n");
  // No room for the root: an empty chart.
  for (const std::uint32_t width : {1u, 2u}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(Chart(db, "R", kCgiPage, width), "<PRE>\r\n</PRE>\r\n");
  }
}

TEST_F(PedigreeTest, UnicodeNamesTakeOneColumnACharacter) {
  // "Zoë" written with a combining diaeresis: three characters, so her parents stand at column
  // 2 + 3 + 5 = 10 in a UTF-8 page, and at 12 when each of its five bytes is a character.
  GedcomDatabase* db =
      Database("uni",
               "0 HEAD\n1 CHAR UTF-8\n0 @R@ INDI\n1 NAME R\n1 FAMC @F1@\n"
               "0 @F1@ FAM\n1 HUSB @Z@\n0 @Z@ INDI\n1 NAME Zoe\xCC\x88\n"
               "1 FAMC @F2@\n0 @F2@ FAM\n1 HUSB @P@\n0 @P@ INDI\n1 NAME P\n0 TRLR\n");
  const std::string zoe = "  .--<a href=\"tolvar.cmd?D=uni&P=Z\">Zoe\xCC\x88</a>--|\r\n";
  const auto parent = [](std::size_t column) {
    return std::string(column, ' ') + ".--<a href=\"tolvar.cmd?D=uni&P=P\">P</a>\r\n";
  };
  EXPECT_EQ(Chart(db, "R", kCgiPage, 0, true),
            "<PRE>\r\n" + parent(10) + zoe + "  |----R\r\n</PRE>\r\n");
  EXPECT_EQ(Chart(db, "R", kCgiPage, 0, false),
            "<PRE>\r\n" + parent(12) + zoe + "  |----R\r\n</PRE>\r\n");
}

TEST_F(PedigreeTest, AncestorsThatComeBackOnEveryPathStopAtTheLimit) {
  // R is her own father and mother: each generation of the widest chart would double the lines
  // (two to the hundredth at width 500). The chart ends after the most ancestors it draws.
  GedcomDatabase* db = Database("loop",
                                "0 HEAD\n0 @R@ INDI\n1 FAMC @F1@\n"
                                "0 @F1@ FAM\n1 HUSB @R@\n1 WIFE @R@\n0 TRLR\n");
  const std::string chart = Chart(db, "R", kCgiPage, 500);
  const auto lines = static_cast<std::uint32_t>(std::count(chart.begin(), chart.end(), '\n'));
  EXPECT_GE(lines, kMaxChartAncestors);
  EXPECT_LE(lines, kMaxChartAncestors + 200);
  EXPECT_TRUE(chart.ends_with("</PRE>\r\n"));
}

TEST_F(PedigreeTest, MotherWithoutFather) {
  GedcomDatabase* db = Database("half",
                                "0 HEAD\n0 @R@ INDI\n1 NAME R\n1 FAMC @FA@\n"
                                "0 @FA@ FAM\n1 WIFE @M@\n0 @M@ INDI\n1 NAME Mother\n1 FAMC @FB@\n"
                                "0 @FB@ FAM\n1 HUSB @G@\n0 @G@ INDI\n1 NAME G\n"
                                "0 @NOFAM@ INDI\n1 NAME N\n1 FAMC @FX@\n0 TRLR\n");
  EXPECT_EQ(Chart(db, "R", kCgiPage, 0),
            "<PRE>\r\n  |----R\r\n  |" + std::string(10, ' ') +
                ".--<a href=\"tolvar.cmd?D=half&P=G\">G</a>\r\n"
                "  `--<a href=\"tolvar.cmd?D=half&P=M\">Mother</a>--|\r\n</PRE>\r\n");
  // A FAMC that leads nowhere draws the root's line alone; no FAMC, no line at all.
  EXPECT_EQ(Chart(db, "NOFAM", kCgiPage, 0), "<PRE>\r\n  |----N\r\n</PRE>\r\n");
  EXPECT_EQ(Chart(db, "G", kCgiPage, 0), "<PRE>\r\n</PRE>\r\n");

  std::string parents =
      Render(kCgiPage, [&](const Page& page) { WriteParents(page, db, "FA", nullptr); });
  EXPECT_EQ(parents, "[mother] <a href=\"tolvar.cmd?D=half&P=M\">Mother</a>");
}

}  // namespace
