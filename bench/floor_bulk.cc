// The floor of bulk output: writing the bytes of one bulk command (such as
// g1000000) to its two destinations, a file and standard output, with
// buffered standard C++ I/O, and nothing else: no dice, no formatting.
//
// The bytes are what a run of nuruka wrote, its play log and its console
// output, mapped into memory (so that taking them costs next to nothing).
// They are written line by line, a line to the file and a line to standard
// output in turn, as nuruka writes each result to both as it is made.
// Usage: floor_bulk PLAY_LOG_BYTES CONSOLE_BYTES OUT_FILE > /dev/null
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The whole file `name` as bytes, mapped read-only; empty on failure.
std::string_view Map(const char* name) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) return {};
  struct stat st;
  void* bytes = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                 MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (bytes == MAP_FAILED) return {};
  return {static_cast<const char*>(bytes),
          static_cast<std::size_t>(st.st_size)};
}

// Writes the next line of *bytes (up to and including a newline) and drops
// it from *bytes.
void WriteLine(std::string_view* bytes, std::FILE* out) {
  if (bytes->empty()) return;
  const std::size_t newline = bytes->find('\n');
  const std::size_t n =
      newline == std::string_view::npos ? bytes->size() : newline + 1;
  std::fwrite(bytes->data(), 1, n, out);
  bytes->remove_prefix(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: floor_bulk PLAY_LOG_BYTES CONSOLE_BYTES OUT_FILE\n",
               stderr);
    return 2;
  }
  std::string_view log_bytes = Map(argv[1]);
  std::string_view console_bytes = Map(argv[2]);
  if (log_bytes.empty() || console_bytes.empty()) return 1;
  std::FILE* log = std::fopen(argv[3], "w");
  if (log == nullptr) return 1;
  while (!log_bytes.empty() || !console_bytes.empty()) {
    WriteLine(&log_bytes, log);
    WriteLine(&console_bytes, stdout);
  }
  if (std::fclose(log) != 0) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
