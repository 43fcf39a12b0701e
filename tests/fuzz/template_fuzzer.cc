// Fuzz target: page templates with their escapes ("%%", "%d", "%v", "%i" with quoted, unquoted
// and unterminated names), in files that include each other or themselves. The input holds up
// to three files, "header", "a" and "b", separated by a line "=====". Checks that the copy ends,
// writes only whole CR LF lines, and copies a template without escapes exactly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "fuzz_support.h"
#include "web/page_template.h"

using fuzz_support::Check;

namespace {

constexpr const char* kFileNames[] = {"header", "a", "b"};

// Counts the includes of the input, each of which may copy a whole file again.
std::size_t CountIncludes(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("%i"); at != std::string_view::npos;
       at = bytes.find("%i", at + 2)) {
    ++count;
  }
  return count;
}

// The copy of a template without "%" and without CR, as CopyTemplateFile is to write it: every
// line cut to kLongLineCapacity and ended with CR LF, up to a line starting with Ctrl-Z.
std::string PlainCopy(std::string_view bytes) {
  std::string copy;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line[0] == kEndOfFileMark) break;
    copy += CutToCapacity(line, kLongLineCapacity);
    copy += "\r\n";
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Template names are relative to the working directory.
  Check(chdir(fuzz_support::MakePrivateDirectory("gt-fuzz-template").c_str()) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Every include may copy a file again at each depth, so k includes that reach each other copy
  // up to k^9 files from depth 0: several includes start a few levels above the deepest, which
  // still reaches the end of the nesting.
  const std::size_t includes = CountIncludes(bytes);
  if (includes > 5) return 0;
  const std::size_t startDepth = includes <= 1 ? 0 : kMaxIncludeDepth - 3;
  const std::vector<std::string_view> files = fuzz_support::SplitParts(bytes, "\n=====\n", 3);
  for (std::size_t i = 0; i < files.size(); ++i) {
    fuzz_support::WriteWholeFile(kFileNames[i], files[i]);
  }

  std::string page;
  {
    OutputSink out(&page);
    const TemplateOutput output{.out = out,
                                .language = nullptr,
                                .version = kTolvarVersion,
                                .today = {.year = 2005, .month = 3, .day = 7}};
    CopyTemplateFile(output, "header", startDepth);
    Check(out.Finish());
  }
  // Only whole lines, each ended with CR LF.
  for (std::size_t at = 0; at < page.size(); ++at) {
    if (page[at] == '\r') Check(at + 1 < page.size() && page[at + 1] == '\n');
    if (page[at] == '\n') Check(at > 0 && page[at - 1] == '\r');
  }
  Check(page.empty() || page.ends_with("\r\n"));
  if (files[0].find_first_of("%\r") == std::string_view::npos) {
    Check(page == PlainCopy(files[0]));
  }

  // The first line expanded alone, below as many includes as may nest: it writes no line end,
  // since an include there would be one too deep and writes nothing.
  std::string single;
  {
    OutputSink out(&single);
    const TemplateOutput output{.out = out, .language = nullptr, .version = kVesmarkVersion};
    const std::string_view first = files[0].substr(0, files[0].find_first_of("\r\n"));
    ExpandTemplateLine(output, first, kMaxIncludeDepth);
    Check(out.Finish());
  }
  Check(single.find_first_of("\r\n") == std::string::npos);
  return 0;
}
