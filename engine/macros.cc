// Tested by macros_test.cc.
#include "engine/macros.h"

#include "engine/line_scan.h"
#include "engine/session.h"

namespace nuruka {
namespace {

void StopReplay(Session& s) {
  s.replay.Mem = -1;
  s.replay.fM.reset();
}

}  // namespace

std::string MemoryFileName(int32_t num) {
  return "M" + std::to_string(num) + ".txt";
}

bool SetMemory(Session& s, int32_t num) {
  // The recording has no size limit, and the lines always come from the
  // console, also when the set m line itself came from a memory file.  The
  // end of input ends a recording as "end" would, so nothing typed is lost.
  std::string recorded;
  std::string line;
  while (s.console.ReadLine(&line) && line.compare(0, 3, "end") != 0) {
    recorded += line;
  }
  // Until here an existing file keeps its old content, and a recording that
  // cannot be written whole leaves it so.
  s.console.Flush();
  return s.files.Replace(MemoryFileName(num), recorded, FileMode::kText);
}

bool ReadReplayLine(Session& s, std::string* line) {
  if (s.replay.fM && s.replay.fM->ReadPiece(kMaxLineBytes, line)) return true;
  StopReplay(s);
  return false;
}

Flow RecordCommand(Session& s, const char* line) {
  int32_t n = 0;
  if (ScanLine(line, "set m%d", &n) != 1) return Flow::kGoOn;
  s.out.Print("M%dに書き込み中　終了はend\n", n);
  if (SetMemory(s, n)) {
    s.out.Print("M%dへの書き込み終了\n", n);
  } else {
    s.out.Print("M%dへの書き込みに失敗しました\n", n);
  }
  return Flow::kGoOn;
}

Flow ReplayCommand(Session& s, const char* line) {
  int32_t n = 0;
  if (ScanLine(line, "m%d", &n) != 1) {
    StopReplay(s);
    s.out.Print("メモリーデータが見つかりません\n");
    return Flow::kGoOn;
  }
  if (s.replay.line_from_file && ++s.replay.chained > kMaxChainedReplays) {
    StopReplay(s);
    s.out.Print("メモリーの呼び出しが多すぎます\n");
    return Flow::kGoOn;
  }
  // A new replay replaces the one running, whose file is closed.  Only a
  // regular file is a memory file: a FIFO or a device of that name could
  // block nuruka or feed it without end.
  s.replay.fM = s.files.OpenRegular(MemoryFileName(n), FileMode::kText);
  s.replay.Mem = n;
  if (s.replay.fM == nullptr) {
    StopReplay(s);
    s.out.Print("メモリーデータが見つかりません\n");
    return Flow::kGoOn;
  }
  // -1 is the "no replay" number, so m-1 opens its file but never replays it.
  if (n == -1) StopReplay(s);
  return Flow::kGoOn;
}

}  // namespace nuruka
