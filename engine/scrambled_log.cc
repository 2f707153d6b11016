// Tested by scrambled_log_test.cc.
#include "engine/scrambled_log.h"

#include <memory>
#include <string>

#include "channels/scramble.h"
#include "engine/session.h"

namespace nuruka {

Flow StartScrambledLogCommand(Session& s, const char*) {
  // Two runs writing one Locked.dat would destroy each other's records: the
  // first to turn the mode on keeps the file until it ends.
  const Channels::StartResult locked = s.out.LockScrambledLog();
  if (locked == Channels::StartResult::kHeldElsewhere) {
    s.out.Print("Locked.datは他の実行が使用中です\n");
    return Flow::kGoOn;
  }
  s.out.Print("暗号化ログ出力モード\n");
  if (locked == Channels::StartResult::kFailed) return Flow::kFatal;
  s.console.Flush();
  return s.out.StartScrambledLog() ? Flow::kGoOn : Flow::kFatal;
}

Flow ShowScrambledLogCommand(Session& s, const char*) {
  // Only a regular file is read: a FIFO or device of that name could block
  // nuruka or never end.  Nor a link: nuruka writes Locked.dat only as a
  // file of its own (co refuses a link), and reads only such a one, not
  // some other file that a link of that name was left to show.
  s.console.Flush();
  std::unique_ptr<ReadableFile> file =
      s.files.OpenRegular(kScrambledLogName, FileMode::kBinary, Links::kRefuse);
  if (!file) return Flow::kFatal;
  // The log stores each newline scrambled, so pieces do not follow its
  // lines: a piece ends after a stored byte 10, after kMaxLineBytes bytes or
  // at the end of the file, and may cut a line or even a character.
  std::string piece;
  while (file->ReadPiece(kMaxLineBytes, &piece)) {
    Unscramble(&piece, s.out.code_num());
    s.out.PrintText(piece);
    s.out.PrintText("\n");
  }
  // A Locked.dat that cannot be read to its end is as unreadable as a
  // missing one.
  if (file->failed()) return Flow::kFatal;
  return Flow::kGoOn;
}

}  // namespace nuruka
