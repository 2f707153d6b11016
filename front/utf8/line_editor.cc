// Tested by tests/utf8_terminal_test.cc, which types on a pseudo-terminal.
#include "front/utf8/line_editor.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "front/utf8/history_file.h"
#include "front/utf8/plain_output.h"
#include "text/typed_line.h"

namespace nuruka {
namespace {

constexpr int kHistorySize = 1000;

volatile std::sig_atomic_t window_resized = 0;

void NoteResize(int) { window_resized = 1; }

// Where libedit's cursor is after drawing some characters from the start of
// the prompt: the same layout rules as libedit's refresh, which wraps after
// the last column and moves a wide character that does not fit to the next
// row. Control characters show as two columns (^X), tabs up to the next
// multiple of eight.
class Layout {
 public:
  explicit Layout(int width) : width_(width > 0 ? width : 80) {}

  void Add(char32_t c) {
    if (c == '\t') {
      do {
        Advance(1);
      } while (column_ % 8 != 0);
      return;
    }
    if (c < 0x20 || c == 0x7F) {
      Advance(1);
      Advance(1);
      return;
    }
    const int width = wcwidth(static_cast<wchar_t>(c));
    if (width < 0) {  // shown as \U+XXXX, one column at a time
      for (int i = c > 0xFFFF ? 8 : 7; i > 0; --i) Advance(1);
      return;
    }
    if (column_ + width > width_) NewRow();
    Advance(width);
  }

  int row() const { return row_; }

 private:
  void Advance(int columns) {
    column_ += columns;
    if (column_ >= width_) NewRow();
  }
  void NewRow() {
    ++row_;
    column_ = 0;
  }

  int width_;
  int row_ = 0;
  int column_ = 0;
};

// Output written while libedit holds the terminal: line feeds may no longer
// return the carriage there.
std::string WithCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Ctrl+D: the end of input on an empty line, as on a terminal without line
// editing (libedit's own binding would also print "^D"); elsewhere it
// deletes the character under the cursor.
unsigned char EndOrDelete(EditLine* el, int) {
  const LineInfoW* line = el_wline(el);
  if (line->buffer == line->lastchar) return CC_EOF;
  if (line->cursor == line->lastchar) return CC_ERROR;
  el_cursor(el, 1);
  el_wdeletestr(el, 1);
  return CC_REFRESH;
}

}  // namespace

std::unique_ptr<LineEditor> LineEditor::Create(
    GameProcess* game, const std::string& history_path) {
  std::unique_ptr<LineEditor> editor(new LineEditor(game, history_path));
  EditLine* el = el_init("nuruka-utf8", stdin, stdout, stderr);
  if (el == nullptr) return nullptr;
  editor->el_ = el;
  el_set(el, EL_CLIENTDATA, editor.get());
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, &LineEditor::Prompt);
  el_set(el, EL_GETCFN, &LineEditor::GetChar);
  // Wide strings: libedit keeps these pointers, where it would copy narrow
  // ones and never free the copies.
  el_wset(el, EL_ADDFN, L"nuruka-end-or-delete", L"end input or delete",
          &EndOrDelete);
  el_wset(el, EL_BIND, L"^D", L"nuruka-end-or-delete", nullptr);
  // libedit's own signal handling would re-raise Ctrl+C on the companion's
  // whole process group; the game takes Ctrl+C, and a resize is handled
  // here.
  el_set(el, EL_SIGNAL, 0);
  editor->history_ = history_init();
  HistEvent event;
  history(editor->history_, &event, H_SETSIZE, kHistorySize);
  history(editor->history_, &event, H_SETUNIQUE, 1);
  if (!history_path.empty()) {
    if (InspectHistoryFile(history_path) == HistoryFileKind::kOther) {
      std::fprintf(stderr,
                   "nuruka-utf8: %s is not a regular file: running without "
                   "history\n",
                   history_path.c_str());
      editor->history_path_.clear();
    } else {
      history(editor->history_, &event, H_LOAD, history_path.c_str());
    }
  }
  el_set(el, EL_HIST, history, editor->history_);
  el_source(el, nullptr);  // the player's ~/.editrc, if any

  struct sigaction resize = {};
  resize.sa_handler = NoteResize;
  resize.sa_flags = SA_RESTART;  // poll() still returns early
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  return editor;
}

LineEditor::LineEditor(GameProcess* game, const std::string& history_path)
    : game_(game), history_path_(history_path) {}

LineEditor::~LineEditor() {
  if (el_ != nullptr) el_end(el_);
  if (history_ != nullptr) history_end(history_);
}

LineEditor::Result LineEditor::ReadLine(std::string* line) {
  line->clear();
  if (game_ended_) return Result::kGameEnded;
  if (input_ended_) return Result::kEndOfInput;
  editing_ = true;
  int count = 0;
  const char* got = el_gets(el_, &count);
  editing_ = false;
  // The unfinished output line was the prompt: it is on the screen now,
  // before the finished line or where Ctrl+D left the cursor.
  prompt_.clear();
  if (game_ended_) return Result::kGameEnded;
  if (got == nullptr || count <= 0) {
    input_ended_ = true;
    return Result::kEndOfInput;
  }
  line->assign(got, static_cast<size_t>(count));
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return Result::kLine;
}

bool LineEditor::TakeInvalidByte(unsigned char* byte) {
  if (!invalid_) return false;
  invalid_ = false;
  *byte = invalid_byte_;
  return true;
}

void LineEditor::Remember(const std::string& line) {
  if (line.empty()) return;
  HistEvent event;
  history(history_, &event, H_ENTER, line.c_str());
  if (history_path_.empty()) return;
  // Saved at every line: the companion may end in ways that leave no time
  // for saving later (the terminal closed, the game killed).
  // Looked at again before each save: what replaced the file since must not
  // block the companion or be written over.
  if (InspectHistoryFile(history_path_) == HistoryFileKind::kOther) {
    history_path_.clear();
    std::fprintf(stderr,
                 "nuruka-utf8: the history file is no longer a regular file: "
                 "history not saved\n");
    return;
  }
  if ((MakeParentDirectories(history_path_) &&
       history(history_, &event, H_SAVE, history_path_.c_str()) >= 0) ||
      history_warned_) {
    return;
  }
  history_warned_ = true;
  std::fprintf(stderr, "nuruka-utf8: cannot save the history in %s\n",
               history_path_.c_str());
}

void LineEditor::Note(std::string_view utf8) {
  assert(!editing_);
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, "\x1b[2m" + std::string(utf8) + "\x1b[0m\r\n");
}

LineEditor::Result LineEditor::Ask(const std::string& question, bool* yes) {
  *yes = false;
  prompt_ = question;
  std::string answer;
  const Result result = ReadLine(&answer);
  unsigned char ignored;
  TakeInvalidByte(&ignored);
  *yes = result == Result::kLine &&
         (answer == "y" || answer == "Y" || answer == "yes");
  return result;
}

void LineEditor::ShowPromptAgain() {
  assert(!editing_);
  if (last_line_.empty()) return;
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, last_line_ + "\r\n");
}

void LineEditor::Show(std::string_view utf8) {
  assert(editing_);  // the output is read only while a line is waited for
  if (utf8.empty()) return;
  EraseEditedLine();
  prompt_.append(utf8);
  const std::string::size_type last_newline = prompt_.rfind('\n');
  if (last_newline != std::string::npos) {
    const std::string_view finished =
        std::string_view(prompt_).substr(0, last_newline + 1);
    WriteAll(STDOUT_FILENO, WithCarriageReturns(finished));
    RememberLastLine(finished);
    prompt_.erase(0, last_newline + 1);
  }
  el_set(el_, EL_REFRESH);  // prompt and line, drawn again from here
}

void LineEditor::RememberLastLine(std::string_view finished) {
  // `finished` ends in a newline; the line before it may be empty.
  std::string_view lines = finished.substr(0, finished.size() - 1);
  while (!lines.empty()) {
    const std::string_view::size_type start = lines.rfind('\n');
    const std::string_view line =
        start == std::string_view::npos ? lines : lines.substr(start + 1);
    if (!line.empty()) {
      last_line_ = std::string(line);
      return;
    }
    lines = start == std::string_view::npos ? "" : lines.substr(0, start);
  }
}

void LineEditor::EraseEditedLine() {
  int width = 0;
  el_get(el_, EL_GETTC, "co", &width);
  Layout layout(width);
  std::string_view prompt = prompt_;
  while (!prompt.empty()) {
    const Utf8Char c = FirstUtf8Char(prompt);
    if (c.kind != Utf8Char::Kind::kChar) break;  // the converter wrote UTF-8
    layout.Add(c.code);
    prompt.remove_prefix(c.size);
  }
  const LineInfoW* line = el_wline(el_);
  for (const wchar_t* p = line->buffer; p < line->cursor; ++p) {
    layout.Add(static_cast<char32_t>(*p));
  }
  std::fflush(stdout);
  std::string erase = "\r";
  if (layout.row() > 0) erase += "\x1b[" + std::to_string(layout.row()) + "A";
  erase += "\x1b[J";
  WriteAll(STDOUT_FILENO, erase);
}

int LineEditor::GetChar(EditLine* el, wchar_t* c) {
  LineEditor* self = nullptr;
  el_get(el, EL_CLIENTDATA, &self);
  for (;;) {
    const Utf8Char next = FirstUtf8Char(self->typed_);
    if (next.kind == Utf8Char::Kind::kChar) {
      *c = static_cast<wchar_t>(next.code);
      self->typed_.erase(0, next.size);
      return 1;
    }
    if (next.kind == Utf8Char::Kind::kInvalid) {
      // libedit takes characters only: the byte is left out here, and the
      // line it was typed in is refused (TakeInvalidByte).
      if (!self->invalid_) {
        self->invalid_ = true;
        self->invalid_byte_ = static_cast<unsigned char>(self->typed_[0]);
      }
      self->typed_.erase(0, 1);
      continue;
    }
    if (self->input_ended_) return 0;
    switch (self->game_->WaitForInput(STDIN_FILENO, self)) {
      case GameProcess::Wake::kGameEnded:
        // What was typed after the last line goes nowhere: take it off the
        // screen, and leave an unfinished output line as output.
        self->game_ended_ = true;
        self->EraseEditedLine();
        WriteAll(STDOUT_FILENO, self->prompt_);
        self->prompt_.clear();
        return 0;
      case GameProcess::Wake::kSignal:
        if (window_resized) {
          window_resized = 0;
          el_resize(el);
          el_set(el, EL_REFRESH);
        }
        continue;
      case GameProcess::Wake::kInput:
        break;
    }
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {  // the terminal is gone (a hang-up reads as an error)
      self->input_ended_ = true;
      return 0;
    }
    self->typed_.append(chunk, static_cast<size_t>(n));
  }
}

char* LineEditor::Prompt(EditLine* el) {
  LineEditor* self = nullptr;
  el_get(el, EL_CLIENTDATA, &self);
  return self->prompt_.data();
}

}  // namespace nuruka
