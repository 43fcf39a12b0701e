// Vesmark databasename: writes one static HTML page holding every individual of a GEDCOM database.
#include <csignal>

#include "generator/generate_pages.h"

int main(int argc, char** argv) {
  // A file-size limit must show as a failed write, which the run reports and cleans up after, not
  // end the program half way with the temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  return GeneratePages(argc, argv);
}
