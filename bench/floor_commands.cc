// The floor of command throughput: only the file work that every command
// line must cost, because the play log is closed after each command so that
// it is complete on disk while the tool waits for input.
//
// Per line of standard input: read the line, open the play log for
// appending, write the line and a newline, close it, print the prompt and
// flush it (an interactive tool must show its prompt before it waits for
// the next line).  Standard C++ I/O, as nuruka uses, built with the same
// compiler and optimisation.  Usage: floor_commands < script > /dev/null
#include <cstdio>
#include <cstring>

namespace {

// The prompt's bytes, "\n次の式を入力してください　終了(E)\n" in CP932,
// spelt out so that the floor does not depend on how nuruka is compiled.
constexpr char kPrompt[] =
    "\n\x8e\x9f\x82\xcc\x8e\xae\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x40\x8f\x49\x97\xb9(E)\n";

}  // namespace

int main() {
  // The same longest line as nuruka's: 255 bytes with the newline.
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (line[0] == 'e' || line[0] == 'E') break;
    std::FILE* log = std::fopen("floor.txt", "a");
    if (log == nullptr) return 1;
    std::fwrite(line, 1, std::strlen(line), log);
    std::fputc('\n', log);
    if (std::fclose(log) != 0) return 1;
    std::fwrite(kPrompt, 1, sizeof kPrompt - 1, stdout);
    std::fflush(stdout);
  }
  return 0;
}
