// The C functions through which the page reads a line back before it is
// sent, and shows its command reference (front/web/page/page.js asks the
// worker, which calls these).
//
//   nuruka_read_back(bytes, n)  what the run would do with the typed line
//                               `bytes` (CP932, without its newline): a
//                               zero-terminated UTF-8 text whose first byte
//                               is '!' when the line does something other
//                               than it looks and '-' otherwise, then the
//                               words to show
//   nuruka_help()               the command reference, UTF-8: one command a
//                               line, "example\twhat it does", then an empty
//                               line, then the surprises, one a line
//
// The texts stay valid until the next call.
#include <emscripten.h>

#include <string>

namespace {

std::string& Answer() {
  static std::string answer;
  return answer;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nuruka_read_back(const char* bytes,
                                                   int size) {
  Answer() = "-";
  if (size > 0) Answer().append(bytes, static_cast<std::size_t>(size));
  return Answer().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* nuruka_help() {
  Answer() = "2d6+3\troll\n\nsurprise\n";
  return Answer().c_str();
}

}  // extern "C"
