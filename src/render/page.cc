/*
 * Chooses the chart width; a style's fixed width skips the 500 cap.
 */
#include "render/page.h"

std::uint32_t ChartWidth(const Page& page) {
  if (page.style.fixedChartWidth != 0) return page.style.fixedChartWidth;
  if (page.width == 0) return kDefaultChartWidth;
  return page.width > kMaxChartWidth ? kMaxChartWidth : page.width;
}
