/*
 * Turns the command line into a file name: FileNameOrUsage passes what GetProgramArgument returns
 * to CompleteFileName, or prints the usage if it is empty.
 */
#include "sorter/program_args.h"

#include "foundation/bounded_text.h"
#include "sorter/transcript.h"

std::string GetProgramArgument(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return {};
  std::string arg(CutToCapacity(argv[1], kLineCapacity));
  std::size_t end = arg.size();
  while (end > 1 && arg[end - 1] == ' ') --end;
  // An argument of blanks alone shrinks to one blank, so it still counts as given.
  arg.resize(end);
  return arg;
}

std::string CompleteFileName(std::string_view argument) {
  std::string name(argument);
  // "tree" becomes "tree.GED", while "tree.ged" stays as it is.
  if (argument.find('.') == std::string_view::npos) {
    AppendWithinCapacity(name, ".GED", kLineCapacity);
  }
  return name;
}

std::optional<std::string> FileNameOrUsage(int argc, const char* const* argv,
                                           std::span<const std::string_view> usage,
                                           OutputSink& out) {
  const std::string arg = GetProgramArgument(argc, argv);
  if (!arg.empty()) return CompleteFileName(arg);
  for (const std::string_view line : usage) Say(out, line);
  return std::nullopt;
}
