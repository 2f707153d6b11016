// The state of one run of nuruka: what lives from one command line to the
// next, and the injected console, clock, files and random source through
// which alone the run reaches the outside world.
//
// A Session starts clean; the engine (engine/engine.h) runs it once.
#ifndef NURUKA_ENGINE_SESSION_H_
#define NURUKA_ENGINE_SESSION_H_

#include <cstdint>
#include <string>

#include "channels/channels.h"
#include "engine/macros.h"
#include "engine/replay.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "rules/character/templates.h"
#include "rules/dice/dice.h"
#include "rules/dice/modes.h"
#include "rules/dice/random_source.h"

namespace nuruka {

// What a command tells the engine.
enum class Flow {
  kGoOn,   // finish the command and take the next line
  kExit,   // e or E: end at once with exit status 0
  kFatal,  // a log file could not be opened: exit status 1
};

struct Session {
  // All four must outlive the Session.
  Session(Console& console_in, Clock& clock_in, RandomSource& rng_in,
          Files& files_in, uint8_t scramble_key_in)
      : console(console_in),
        clock(clock_in),
        rng(rng_in),
        files(files_in),
        scramble_key(scramble_key_in),
        out(console_in, files_in) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What a visible roll needs of the run.
  Roller roller() { return Roller{out, rng, modes}; }

  Console& console;
  Clock& clock;
  RandomSource& rng;
  Files& files;
  const uint8_t scramble_key;  // the setting for code_num

  Channels out;           // play log, scrambled log, console
  DiceModes modes;
  C_CHAR make[kTemplateSlots] = {};
  Replay replay;          // the memory file being replayed, if any
  Recording recording;    // the memory file being recorded, if any

  std::string buff;  // the current command line
  std::string buf2;  // the previous command line, repeated by an empty line
};

}  // namespace nuruka

#endif  // NURUKA_ENGINE_SESSION_H_
