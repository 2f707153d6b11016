// Tested by web_console_test.cc.
#include "front/web/web_console.h"

namespace nuruka {

bool WebConsole::ReadLine(std::string* line) {
  line->clear();
  return false;
}

void WebConsole::Write(std::string_view bytes) {
  held_.append(bytes);
  if (held_.size() >= kPieceBytes) Flush();
}

void WebConsole::Flush() {
  if (held_.empty()) return;
  sink_(held_);
  held_.clear();
}

}  // namespace nuruka
