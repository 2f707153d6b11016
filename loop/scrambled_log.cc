// Tested by scrambled_log_test.cc.
#include "loop/scrambled_log.h"

#include <cstdio>

#include "loop/scramble.h"
#include "loop/session.h"

namespace nuruka {

Flow StartScrambledLogCommand(Session& s, const char*) {
  s.out.Print("暗号化ログ出力モード\n");
  return s.out.StartScrambledLog() ? Flow::kGoOn : Flow::kFatal;
}

Flow ShowScrambledLogCommand(Session& s, const char*) {
  File file = s.dir.Open(kScrambledLogName, "rb");
  if (!file) return Flow::kFatal;
  // The log stores each newline scrambled, so pieces do not follow its
  // lines: a piece ends after a stored byte 10, after kMaxLineBytes bytes or
  // at the end of the file, and may cut a line or even a character.
  std::string piece;
  while (ReadLineFrom(file.get(), &piece)) {
    Unscramble(&piece, s.out.code_num());
    s.out.PrintText(piece);
    s.out.PrintText("\n");
  }
  // A Locked.dat that opens but cannot be read (a directory of that name,
  // which some systems let fopen open) is as unreadable as a missing one.
  if (std::ferror(file.get())) return Flow::kFatal;
  return Flow::kGoOn;
}

}  // namespace nuruka
