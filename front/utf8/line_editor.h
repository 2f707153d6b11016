// LineEditor: reads the player's lines on a terminal with line editing and
// a history kept across runs (libedit), while nuruka's output keeps coming.
//
// nuruka prints its prompt on a line of its own, so the line being edited
// starts a line. Output that arrives while a line is edited (a replayed
// memory file prints many lines) is written above it: the edited line is
// erased, the output's finished lines are written, and the line is drawn
// again as it was, cursor included. An unfinished last line of output stays
// in front of the edited line as its prompt, as a terminal would show it.
//
// The terminal is taken to understand the ANSI cursor-up and erase-below
// sequences, as every terminal emulator does.
#ifndef NURUKA_FRONT_UTF8_LINE_EDITOR_H_
#define NURUKA_FRONT_UTF8_LINE_EDITOR_H_

#include <histedit.h>

#include <memory>
#include <string>
#include <string_view>

#include "front/utf8/game_process.h"

namespace nuruka {

class LineEditor : public OutputSink {
 public:
  // REQUIRES: standard input and output are a terminal and LC_CTYPE is a
  // UTF-8 locale. `*game` must outlive the editor. `history_path` is the
  // history file ("" for none); a missing one is created at the first line.
  // Returns nullptr when libedit cannot be set up on this terminal.
  static std::unique_ptr<LineEditor> Create(GameProcess* game,
                                            const std::string& history_path);

  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;
  ~LineEditor() override;

  enum class Result {
    kLine,        // *line is a finished line, UTF-8, without its newline
    kEndOfInput,  // Ctrl+D on an empty line, or the terminal went away
    kGameEnded,   // nuruka ended; all its output has been shown
  };
  // Reads the next line. While waiting, shows nuruka's output above it.
  Result ReadLine(std::string* line);

  // Whether the line ReadLine gave held a byte that starts no UTF-8
  // character (libedit takes characters, so such a byte is left out of the
  // line): then *byte is the first of them.  Forgets it.
  bool TakeInvalidByte(unsigned char* byte);

  // Adds a non-empty line to the history and saves the history file.
  void Remember(const std::string& line);

  // Between two ReadLine calls: writes `utf8` dim on a line of its own,
  // under the line just finished.
  void Note(std::string_view utf8);

  // Asks `question` (UTF-8) where the next line is edited and reads the
  // answer, which is not remembered: *yes is true for y or yes.  The
  // result is ReadLine's.
  Result Ask(const std::string& question, bool* yes);

  // After a line that was not sent: shows nuruka's last output line (its
  // prompt) again, so the player sees what it waits for.
  void ShowPromptAgain();

  // OutputSink: writes above the line being edited. Called only from
  // ReadLine, through GameProcess::WaitForInput.
  void Show(std::string_view utf8) override;

 private:
  LineEditor(GameProcess* game, const std::string& history_path);

  // libedit's callbacks; the editor is its client data.
  static int GetChar(EditLine* el, wchar_t* c);
  static char* Prompt(EditLine* el);

  // Puts the cursor where the prompt starts and clears what is below.
  void EraseEditedLine();
  // Keeps the last line of `finished` (output ending in a newline) that is
  // not empty, for ShowPromptAgain.
  void RememberLastLine(std::string_view finished);

  GameProcess* game_;
  std::string history_path_;
  EditLine* el_ = nullptr;
  History* history_ = nullptr;
  bool editing_ = false;  // inside ReadLine: the line is on screen
  bool game_ended_ = false;
  bool input_ended_ = false;  // the terminal gave its end or an error
  bool history_warned_ = false;
  std::string typed_;   // bytes read from the terminal, not yet handed out
  bool invalid_ = false;       // the line being read held a byte that is
  unsigned char invalid_byte_ = 0;  // no UTF-8: the first such
  std::string prompt_;  // the unfinished last line of output, UTF-8
  std::string last_line_;  // the last finished line of output that is not
                           // empty, UTF-8
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_LINE_EDITOR_H_
