// The command engine: a whole run of nuruka, fed one typed line at a time.
//
// The engine never reads input itself.  A front end hands it each line the
// player types (the console program reads standard input; the browser page
// hands over a line when Enter is pressed) and learns whether the run goes
// on.  Lines replayed from memory files the engine reads itself, between
// two typed lines; a recording (set m ... end) takes the typed lines that
// follow until it ends.  All output goes to the session's console and logs.
//
//   Outcome o = Start(s);
//   while (!o.ended) o = HaveLine ? Feed(s, line) : EndOfInput(s);
#ifndef NURUKA_ENGINE_ENGINE_H_
#define NURUKA_ENGINE_ENGINE_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/cp932.h"

namespace nuruka {

struct Session;

// The banner, the first prompt and the prompt after every command.
inline constexpr const char kBanner[] = "ヌルカver3.00CG\n";
inline constexpr const char kFirstPrompt[] = "式を入力してください\n";
inline constexpr const char kPrompt[] = "\n次の式を入力してください　終了(E)\n";
inline constexpr const char kFileOpenError[] = "file open error!!\n";
inline constexpr const char kFileWriteError[] = "file write error!!\n";

// Whether the run goes on and, once it has ended, its exit status: 0 after
// a line beginning with e or E or at the end of input, 1 after
// "file open error!!\n" or "file write error!!\n".
struct Outcome {
  bool ended = false;
  int status = 0;
};

// Starts the run: seeds the dice from the clock, creates the play log and
// shows the banner and the first prompt.
Outcome Start(Session& s);

// The same, with the dice seeded from `seed` instead of the clock: for a
// server, whose runs must not share dice because they share a second.
Outcome StartSeeded(Session& s, uint32_t seed);

// The same, with the dice seeded from a 256-bit key (MT19937 init_by_array
// of its eight words, in order): for a room's runs, whose seeds are
// committed to before they roll (fair/fair.h makes the key).
Outcome StartKeyed(Session& s, const std::array<uint32_t, 8>& key);

// Runs what was typed, cut into command lines: a line ends after its
// newline or at kMaxLineBytes bytes (platform/console.h), and a last line
// may lack the newline.  After each line, runs the lines of a replay that
// it started or goes on with.  What follows a line that ends the run is
// dropped, as a console program that has exited reads no more.  REQUIRES:
// the run has not ended.
Outcome Feed(Session& s, std::string_view typed);

// The end of input: a recording in progress is kept as if "end" had been
// typed, a replay goes on to its end, and then the run ends with status 0.
// REQUIRES: the run has not ended.
Outcome EndOfInput(Session& s);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_ENGINE_H_
