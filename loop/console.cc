#include "loop/console.h"

namespace nuruka {

bool ReadLineFrom(std::FILE* in, std::string* line) {
  line->clear();
  while (line->size() < kMaxLineBytes) {
    int c = std::getc(in);
    if (c == EOF) break;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

bool StdConsole::ReadLine(std::string* line) { return ReadLineFrom(in_, line); }

void StdConsole::Write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void StdConsole::Flush() { std::fflush(out_); }

}  // namespace nuruka
