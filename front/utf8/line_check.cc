// Tested by tests/utf8_terminal_test.cc.
#include "front/utf8/line_check.h"

#include <sys/stat.h>

#include <utility>

#include "rules/line/line_reading.h"

namespace nuruka {
namespace {

std::string ToUtf8(std::string_view cp932) {
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  if (stream == nullptr) return std::string(cp932);
  std::string utf8;
  stream->Feed(cp932.data(), cp932.size(), &utf8);
  stream->Finish(&utf8);
  return utf8;
}

}  // namespace

LineCheck::LineCheck(std::string directory)
    : directory_(std::move(directory)) {}

ReadBack LineCheck::Read(const std::string& cp932) {
  LineState state;
  // lr shows Locked.dat only if it is a regular file; anything else ends
  // the run with nuruka's open error.
  struct stat info;
  const std::string locked = directory_ + "/Locked.dat";
  state.locked_dat = lstat(locked.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                         ? LineState::Known::kYes
                         : LineState::Known::kNo;
  state.recording = recording_;
  state.recording_num = recording_num_;
  return ReadLineBack(cp932, state, ToUtf8);
}

void LineCheck::Sent(const std::string& cp932) {
  if (recording_) {
    recording_ = cp932.compare(0, 3, "end") != 0;
    return;
  }
  LineState state;
  state.scrambled_log = LineState::Known::kNo;
  const LineReading r = ReadCommandLine(cp932, state);
  if (r.command.command == Command::kRecord && r.arguments.count == 1) {
    recording_ = true;
    recording_num_ = r.arguments.numbers[0];
  }
}

}  // namespace nuruka
