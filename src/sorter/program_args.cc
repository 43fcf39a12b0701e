#include "sorter/program_args.h"

#include "foundation/bounded_text.h"

std::string GetProgramArgument(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return {};
  std::string arg(CutToCapacity(argv[1], kLineCapacity));
  std::size_t end = arg.size();
  while (end > 1 && arg[end - 1] == ' ') --end;
  arg.resize(end);
  return arg;
}

std::string CompleteFileName(std::string_view argument) {
  std::string name(argument);
  if (argument.find('.') == std::string_view::npos) {
    AppendWithinCapacity(name, ".GED", kLineCapacity);
  }
  return name;
}
