/*
 * Collects anchor names and link targets from a page with regular expressions and reports those
 * without a partner. CitationLinkFaults gathers each kind into a multiset through Matches, then
 * checks links against anchors and anchors against links. RawPointerLines works separately, line
 * by line. The patterns expect one exact spelling of each tag.
 */
#include "support/citation_links.h"

#include <map>
#include <regex>
#include <set>

namespace testing_support {

namespace {

// The pattern needs a capture group, whose text is what gets stored. The view is copied because
// std::sregex_iterator walks a std::string that must outlive it.
std::multiset<std::string> Matches(std::string_view html, const std::regex& pattern) {
  std::multiset<std::string> found;
  const std::string text(html);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

}  // namespace

std::vector<std::string> CitationLinkFaults(std::string_view html) {
  std::vector<std::string> faults;
  // The backslash keeps the raw string from ending at the quote after the bracket; the regex reads
  // it as a plain quote.
  const auto names = Matches(html, std::regex(R"(<a name="([^"]*)\")"));
  const auto markTargets = Matches(html, std::regex(R"(href="#(source[0-9]+\.[0-9]+)\")"));
  const auto entryTargets = Matches(html, std::regex(R"(href="#(cite[0-9]+\.[0-9]+)\")"));
  const auto listTargets = Matches(html, std::regex(R"(href=#(source:[^ >]*)>)"));
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) faults.push_back("anchor written twice: " + name);
  }
  for (const std::string& target : markTargets) {
    if (names.count(target) == 0) faults.push_back("mark without entry: " + target);
  }
  for (const std::string& target : entryTargets) {
    if (names.count(target) == 0) faults.push_back("entry without mark: " + target);
  }
  for (const std::string& name : names) {
    // A colon marks an anchor of the source list, which needs no mark. "source3.1" is cut to "3.1"
    // and looked up as "cite3.1".
    if (name.rfind("source", 0) == 0 && name.find(':') == std::string::npos &&
        entryTargets.count("cite" + name.substr(6)) == 0) {
      faults.push_back("entry that links to no mark: " + name);
    }
    if (name.rfind("cite", 0) == 0 && markTargets.count("source" + name.substr(4)) == 0) {
      faults.push_back("mark that links to no entry: " + name);
    }
  }
  for (const std::string& target : listTargets) {
    if (names.count(target) == 0) faults.push_back("cited source not listed: " + target);
  }
  return faults;
}

std::vector<std::string> RawPointerLines(std::string_view html) {
  std::vector<std::string> lines;
  const std::regex pattern(R"((SOUR|OBJE) +@[^@ ]+@)");
  std::size_t start = 0;
  while (start < html.size()) {
    std::size_t end = html.find('\n', start);
    // A last line without a newline still counts; start then passes html.size() and the loop ends.
    if (end == std::string_view::npos) end = html.size();
    const std::string line(html.substr(start, end - start));
    if (std::regex_search(line, pattern)) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace testing_support
