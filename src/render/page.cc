/*
 * Resolves a page's chart width and puts ready HTML into its translated texts.
 */
#include "render/page.h"

std::uint32_t ChartWidth(const Page& page) {
  // A fixed width skips the maximum; a requested 800 becomes 500.
  if (page.style.fixedChartWidth != 0) return page.style.fixedChartWidth;
  if (page.width == 0) return kDefaultChartWidth;
  return page.width > kMaxChartWidth ? kMaxChartWidth : page.width;
}

std::string GetTextWithHtml(const Page& page, std::string_view key, std::string_view html,
                            std::size_t capacity) {
  constexpr std::string_view kMark = "\x01";
  std::string text = GetTextA(page.language, key, kMark, capacity);
  const std::size_t at = text.find(kMark);
  // Without a mark in the text, `html` is dropped.
  if (at != std::string::npos) text.replace(at, kMark.size(), html);
  return text;
}
