// Tested by engine_test.cc and the end-to-end tests in tests/.
#include "engine/engine.h"

#include <string>

#include "engine/dispatch.h"
#include "engine/macros.h"
#include "engine/session.h"
#include "platform/console.h"

namespace nuruka {
namespace {

constexpr Outcome kGoOn{};

Outcome End(int status) { return Outcome{true, status}; }

Outcome Fatal(Session& s, const char* message = kFileOpenError) {
  s.out.PrintText(message);
  s.console.Flush();
  return End(1);
}

// A command line is a C string: a NUL byte ends it where it stands.
void CutAtNul(std::string* line) {
  line->resize(std::char_traits<char>::length(line->c_str()));
}

// The end-of-command steps, then the start of the next pass: both logs are
// open again before the next line is taken, so they are complete on disk
// while nuruka waits.
Outcome EndCommand(Session& s) {
  s.buf2 = s.buff;
  if (!s.out.EndCommand()) return Fatal(s, kFileWriteError);
  s.out.PrintText(s.replay.active() ? "\n" : kPrompt);
  if (!s.out.ReopenPlayLog()) return Fatal(s);
  if (!s.out.ReopenScrambledLog()) return Fatal(s);
  return kGoOn;
}

// Runs the command line in s.buff.  A recording that it starts ends the
// command only once the recording ends.
Outcome RunCommand(Session& s) {
  if (s.buff[0] == '\n') s.buff = s.buf2;
  switch (Dispatch(s)) {
    case Flow::kExit:
      return End(0);
    case Flow::kFatal:
      return Fatal(s);
    case Flow::kGoOn:
      break;
  }
  // A log that lost part of this command must not go on as if whole.
  if (s.out.write_failed()) return Fatal(s, kFileWriteError);
  if (s.recording.active()) return kGoOn;
  return EndCommand(s);
}

// Runs replayed lines until the engine needs a typed one.  At the end of
// the file the prompt returns.
Outcome RunReplay(Session& s) {
  while (s.replay.active() && !s.recording.active()) {
    if (!s.replay.NextLine(&s.buff)) {
      s.out.PrintText(kPrompt);
      break;
    }
    CutAtNul(&s.buff);
    s.out.PrintText(s.buff);  // the echo
    s.replay.LineReplayed();
    const Outcome outcome = RunCommand(s);
    if (outcome.ended) return outcome;
  }
  return kGoOn;
}

// Ends the recording in progress, and with it the set m command.
Outcome EndRecording(Session& s) {
  SetMemory(s, s.recording.num());
  const Outcome outcome = EndCommand(s);
  if (outcome.ended) return outcome;
  return RunReplay(s);
}

// Runs one command line as typed, and the replay it starts or goes on with.
Outcome FeedLine(Session& s, std::string_view line) {
  if (s.recording.active()) {
    if (s.recording.Take(line)) return kGoOn;
    return EndRecording(s);
  }
  s.buff.assign(line);
  CutAtNul(&s.buff);
  s.replay.LineTyped();
  const Outcome outcome = RunCommand(s);
  if (outcome.ended) return outcome;
  return RunReplay(s);
}

// Starts the run at `start` (the play log's name).  The caller has seeded
// the dice.
Outcome StartAt(Session& s, int64_t start) {
  s.out.set_code_num(s.scramble_key);
  CharInit(s.make);
  s.modes = DiceModes{};
  s.replay.Stop();
  if (!s.out.CreatePlayLog(s.clock.LocalStamp(start))) return Fatal(s);
  RemoveRecordingLeftovers(s);
  s.out.PrintText(kBanner);
  s.out.PrintText(kFirstPrompt);
  return kGoOn;
}

}  // namespace

Outcome Start(Session& s) {
  // One reading for both, so that the play log's name always shows the
  // second the dice were seeded from, even when a second turns between them.
  const int64_t start = s.clock.Now();
  s.rng.init_rand(static_cast<uint32_t>(start));
  return StartAt(s, start);
}

Outcome StartSeeded(Session& s, uint32_t seed) {
  s.rng.init_rand(seed);
  return StartAt(s, s.clock.Now());
}

Outcome StartKeyed(Session& s, const std::array<uint32_t, 8>& key) {
  s.rng.init_by_array(key.data(), key.size());
  return StartAt(s, s.clock.Now());
}

Outcome Feed(Session& s, std::string_view typed) {
  // The engine cuts what it is handed, so that a line reads alike whatever
  // hands it over: the console a piece at a time, the page a pasted script
  // at once.
  Outcome outcome;
  std::size_t pos = 0;
  do {
    const std::size_t n = LineLength(typed.substr(pos));
    outcome = FeedLine(s, typed.substr(pos, n));
    pos += n;
  } while (!outcome.ended && pos < typed.size());
  return outcome;
}

Outcome EndOfInput(Session& s) {
  // A replay may run into a further set m: with no input left, each
  // recording ends as it starts.
  while (s.recording.active()) {
    const Outcome outcome = EndRecording(s);
    if (outcome.ended) return outcome;
  }
  s.console.Flush();
  return End(0);
}

}  // namespace nuruka
