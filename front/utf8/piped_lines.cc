// Tested by piped_lines_test.cc and tests/utf8_companion_test.cc.
#include "front/utf8/piped_lines.h"

#include <utility>

#include "text/utf8.h"

namespace nuruka {
namespace {

// How much of `text` ends on a whole character: a character cut by the end
// of a read waits for the rest of its bytes.
std::size_t WholeCharacters(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::size_t at = text.size() - back;
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    if (FirstUtf8Char(text.substr(at)).kind == Utf8Char::Kind::kIncomplete) {
      return at;
    }
    break;
  }
  return text.size();
}

}  // namespace

PipedLines::PipedLines(TypedLineEncoder* encoder, Send send, Refuse refuse)
    : encoder_(encoder), send_(std::move(send)), refuse_(std::move(refuse)) {}

void PipedLines::Take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    if (!dropping_) held_.append(piece);
    if (newline == std::string_view::npos) {
      if (!dropping_ && held_.size() >= kHeldLineBytes) SendPiece();
      return;
    }
    bytes.remove_prefix(newline + 1);
    EndLine(true);
  }
}

void PipedLines::Finish() {
  if (!held_.empty() || started_) EndLine(false);
}

void PipedLines::SendPiece() {
  const std::size_t whole = WholeCharacters(held_);
  std::string cp932;
  std::string why;
  if (encoder_->Encode(std::string_view(held_).substr(0, whole), &cp932,
                       &why)) {
    send_(cp932);
    started_ = true;
    held_.erase(0, whole);  // at most three bytes stay
    return;
  }
  Decline(why);
  held_.clear();
  dropping_ = true;
}

void PipedLines::Decline(const std::string& why) {
  if (started_) {
    refuse_("rest of a long line not sent: " + why);
    send_("\n");  // ends what went before
  } else {
    refuse_("line not sent: " + why);
  }
}

void PipedLines::EndLine(bool newline) {
  if (!dropping_) {
    std::string cp932;
    std::string why;
    if (encoder_->Encode(held_, &cp932, &why)) {
      if (newline) cp932 += '\n';
      send_(cp932);
    } else {
      Decline(why);
    }
  }
  held_.clear();
  started_ = false;
  dropping_ = false;
}

}  // namespace nuruka
