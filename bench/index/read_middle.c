/* read_middle FILE: opens the file, seeks to its middle and reads 4096 bytes. The reference
   against which one cold lookup of a record through the index is measured. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char buffer[4096];
  struct stat status;
  int fd;
  if (argc != 2) return 2;
  fd = open(argv[1], O_RDONLY);
  if (fd < 0 || fstat(fd, &status) != 0) return 1;
  if (lseek(fd, status.st_size / 2, SEEK_SET) < 0) return 1;
  if (read(fd, buffer, sizeof buffer) <= 0) return 1;
  close(fd);
  return 0;
}
