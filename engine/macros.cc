// Tested by macros_test.cc.
#include "engine/macros.h"

#include "engine/session.h"
#include "rules/line/command_table.h"

namespace nuruka {

void Recording::Start(int32_t num) {
  active_ = true;
  num_ = num;
  text_.clear();
}

bool Recording::Take(std::string_view line) {
  if (line.substr(0, 3) == "end") return false;
  text_ += line;
  return true;
}

std::string Recording::Finish() {
  active_ = false;
  return std::move(text_);
}

std::string MemoryFileName(int32_t num) {
  return "M" + std::to_string(num) + ".txt";
}

bool SetMemory(Session& s, int32_t num) {
  const std::string recorded = s.recording.Finish();
  s.console.Flush();
  const bool written =
      s.files.Replace(MemoryFileName(num), recorded, FileMode::kText);
  if (written) {
    s.out.Print("M%dへの書き込み終了\n", num);
  } else {
    s.out.Print("M%dへの書き込みに失敗しました\n", num);
  }
  return written;
}

Flow RecordCommand(Session& s, const char* line) {
  const CommandArguments a = ReadArguments(Command::kRecord, line);
  if (a.count != 1) return Flow::kGoOn;
  const int32_t n = a.numbers[0];
  s.out.Print("M%dに書き込み中　終了はend\n", n);
  // The lines come from the console (engine/engine.h), until "end" or the
  // end of input; the command ends with the recording.
  s.recording.Start(n);
  return Flow::kGoOn;
}

Flow ReplayCommand(Session& s, const char* line) {
  const CommandArguments a = ReadArguments(Command::kReplay, line);
  const int32_t n = a.numbers[0];
  if (a.count != 1) {
    s.replay.Stop();
    s.out.Print("メモリーデータが見つかりません\n");
    return Flow::kGoOn;
  }
  if (!s.replay.MayStart()) {
    s.replay.Stop();
    s.out.Print("メモリーの呼び出しが多すぎます\n");
    return Flow::kGoOn;
  }
  // Only a regular file is a memory file: a FIFO or a device of that name
  // could block nuruka or feed it without end.
  std::unique_ptr<ReadableFile> file =
      s.files.OpenRegular(MemoryFileName(n), FileMode::kText);
  if (file == nullptr) {
    s.replay.Stop();
    s.out.Print("メモリーデータが見つかりません\n");
    return Flow::kGoOn;
  }
  // -1 is the "no replay" number, so m-1 opens its file but never replays
  // it: the replay running, if any, stops.
  s.replay.Start(n, std::move(file));
  return Flow::kGoOn;
}

}  // namespace nuruka
