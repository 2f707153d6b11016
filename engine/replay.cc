// Tested by macros_test.cc.
#include "engine/replay.h"

#include <utility>

#include "platform/console.h"

namespace nuruka {

void Replay::Start(int32_t num, std::unique_ptr<ReadableFile> file) {
  fM_ = std::move(file);
  Mem_ = fM_ == nullptr ? -1 : num;
  if (Mem_ == -1) fM_.reset();
}

void Replay::Stop() {
  Mem_ = -1;
  fM_.reset();
}

bool Replay::NextLine(std::string* line) {
  if (fM_ != nullptr && fM_->ReadPiece(kMaxLineBytes, line)) return true;
  Stop();
  return false;
}

void Replay::LineTyped() {
  line_from_file_ = false;
  chained_ = 0;
}

bool Replay::MayStart() {
  return !line_from_file_ || ++chained_ <= kMaxChainedReplays;
}

}  // namespace nuruka
