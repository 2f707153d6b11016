// Tested by tests/utf8_companion_test.cc (pipes) and
// tests/utf8_terminal_test.cc (a pseudo-terminal).
#include "front/utf8/input_loops.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "front/utf8/line_check.h"
#include "front/utf8/line_editor.h"
#include "front/utf8/piped_lines.h"
#include "front/utf8/plain_output.h"

namespace nuruka {
namespace {

// After the end of input: the game ends at it, showing what it still has.
void EndInputAndShowTheRest(GameProcess* game) {
  game->EndInput();
  PlainOutput out;
  while (game->WaitForInput(-1, &out) != GameProcess::Wake::kGameEnded) {
  }
}

// A typed line on a terminal: refused, read back, confirmed, sent, as the
// line needs (front/utf8/line_check.h).  Returns kLine when the next line
// may be read, or what ended the input while the player was asked.
LineEditor::Result CheckAndSend(const std::string& utf8, LineEditor* editor,
                                LineCheck* check, GameProcess* game,
                                TypedLineEncoder* encoder) {
  std::string cp932;
  std::string why;
  if (!encoder->Encode(utf8, &cp932, &why)) {
    std::fprintf(stderr, "nuruka-utf8: line not sent: %s\n", why.c_str());
    editor->ShowPromptAgain();
    return LineEditor::Result::kLine;
  }
  const ReadBack back = check->Read(cp932);
  if (back.warn) editor->Note(back.text);
  if (LineCheck::MustConfirm(back)) {
    bool yes = false;
    const LineEditor::Result answer =
        editor->Ask(u8"この行で終了します。送りますか？ (y/N) ", &yes);
    if (answer != LineEditor::Result::kLine) return answer;
    if (!yes) {
      editor->Note(u8"送りませんでした");
      editor->ShowPromptAgain();
      return LineEditor::Result::kLine;
    }
  }
  check->Sent(cp932);
  game->Send(cp932 + "\n");
  return LineEditor::Result::kLine;
}

}  // namespace

bool EditLines(GameProcess* game, TypedLineEncoder* encoder,
               const std::string& history_path) {
  std::unique_ptr<LineEditor> editor = LineEditor::Create(game, history_path);
  if (editor == nullptr) return false;
  LineCheck check(".");
  for (;;) {
    std::string line;
    LineEditor::Result result = editor->ReadLine(&line);
    unsigned char invalid = 0;
    if (result == LineEditor::Result::kLine &&
        editor->TakeInvalidByte(&invalid)) {
      // As in a pipe: a line that is not UTF-8 is not sent at all.
      std::fprintf(stderr, "nuruka-utf8: line not sent: %s\n",
                   NotUtf8(invalid).c_str());
      editor->ShowPromptAgain();
    } else if (result == LineEditor::Result::kLine) {
      editor->Remember(line);
      result = CheckAndSend(line, editor.get(), &check, game, encoder);
    }
    switch (result) {
      case LineEditor::Result::kLine:
        break;
      case LineEditor::Result::kEndOfInput:
        editor.reset();  // the terminal as it was
        EndInputAndShowTheRest(game);
        return true;
      case LineEditor::Result::kGameEnded:
        return true;
    }
  }
}

void PassLines(GameProcess* game, TypedLineEncoder* encoder) {
  PlainOutput out;
  PipedLines lines(
      encoder, [game](std::string_view cp932) { game->Send(cp932); },
      [](const std::string& why) {
        std::fprintf(stderr, "nuruka-utf8: %s\n", why.c_str());
      });
  for (;;) {
    const GameProcess::Wake wake = game->WaitForInput(STDIN_FILENO, &out);
    if (wake == GameProcess::Wake::kGameEnded) return;
    if (wake == GameProcess::Wake::kSignal) continue;
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    lines.Take(std::string_view(chunk, static_cast<size_t>(n)));
  }
  lines.Finish();
  EndInputAndShowTheRest(game);
}

}  // namespace nuruka
