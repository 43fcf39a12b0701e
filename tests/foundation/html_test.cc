/*
 * Checks the escaping of text for four places in a page: element text, quoted attributes, URL
 * components and unquoted attributes. A table compares the four forms on the same input, and a
 * second test runs the two HTML forms against a simple byte-by-byte reference on thousands of
 * generated texts.
 */
#include "foundation/html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Html, EachFormEscapesWhatItsPlaceNeeds) {
  struct Case {
    std::string text;
    std::string htmlText;
    std::string attribute;
    std::string url;
    std::string unquoted;
  };
  // The forms differ in small ways: a double quote is replaced in an attribute but kept in text,
  // and ":" becomes %3A in a URL component but stays in an unquoted attribute. Bytes above 7FH are
  // percent-encoded one by one.
  const Case cases[] = {
      {"John Smith", "John Smith", "John Smith", "John%20Smith", "John%20Smith"},
      {"I12", "I12", "I12", "I12", "I12"},
      {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;",
       "a%26b%3Cc%3E%22d%22", "a%26b%3Cc%3E%22d%22"},
      {"x y=z;%'", "x y=z;%'", "x y=z;%'", "x%20y%3Dz%3B%25%27", "x%20y%3Dz%3B%25%27"},
      {"a-b_c.d:e~", "a-b_c.d:e~", "a-b_c.d:e~", "a-b_c.d%3Ae~", "a-b_c.d:e%7E"},
      {"\xC3\xAB\t", "\xC3\xAB\t", "\xC3\xAB\t", "%C3%AB%09", "%C3%AB%09"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string htmlText, attribute, url, unquoted;
    {
      OutputSink a(&htmlText), b(&attribute), u(&url), q(&unquoted);
      WriteHtmlText(a, c.text);
      WriteHtmlAttribute(b, c.text);
      WriteUrlComponent(u, c.text);
      WriteUnquotedAttribute(q, c.text);
    }
    EXPECT_EQ(htmlText, c.htmlText);
    EXPECT_EQ(attribute, c.attribute);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(unquoted, c.unquoted);
    std::string appended = "<p>";
    AppendHtmlText(&appended, c.text);
    EXPECT_EQ(appended, "<p>" + c.htmlText);
  }
}

// A character to replace is found at every place of a text, at its ends and with a second one
// anywhere behind or before it, and the bytes on either side are kept.
TEST(Html, ACharacterToReplaceIsFoundAtEveryPlace) {
  const auto reference = [](std::string_view text, bool quote) {
    std::string html;
    for (const char c : text) {
      if (c == '&') html += "&amp;";
      else if (c == '<') html += "&lt;";
      else if (c == '>') html += "&gt;";
      else if (c == '"' && quote) html += "&quot;";
      else html += c;
    }
    return html;
  };
  // Lengths 1 to 48 with each position and four characters make 4704 texts. In the middle of an
  // odd length both places coincide, which leaves a single special character.
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : {'&', '<', '>', '"'}) {
        std::string text(length, 'a');
        // Varying letters make a lost, doubled or shifted byte visible, which a run of equal
        // letters could hide.
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        text[at] = special;
        text[length - 1 - at] = special;  // a second one from the other end
        SCOPED_TRACE(text);
        EXPECT_EQ(HtmlText(text), reference(text, false));
        EXPECT_EQ(HtmlAttributeText(text), reference(text, true));
      }
    }
  }
}

}  // namespace
