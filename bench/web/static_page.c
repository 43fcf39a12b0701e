/* static_page BYTES: the least a CGI program can do, the reference of the page benchmarks:
   writes a header line, an empty line and a fixed page, BYTES bytes in all, with one write. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char page[8 * 1024 * 1024];

int main(int argc, char** argv) {
  static const char header[] = "Content-type: text/html\r\n\r\n";
  size_t size;
  size_t done = 0;
  if (argc != 2) return 2;
  size = strtoul(argv[1], NULL, 10);
  if (size > sizeof page) size = sizeof page;
  memset(page, 'x', size);
  memcpy(page, header, size < sizeof header - 1 ? size : sizeof header - 1);
  while (done < size) {
    ssize_t written = write(1, page + done, size - done);
    if (written <= 0) return 1;
    done += (size_t)written;
  }
  return 0;
}
