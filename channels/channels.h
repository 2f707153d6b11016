// The three output channels of nuruka and the two log files behind them.
//
// Every result goes to up to three places: the play log (a text file named
// after the start time), the scrambled log "Locked.dat" (only once the co
// command turned it on) and the console.  Which writer reaches which
// channel, and in which order, is fixed:
//
//   emit, EmitText       play log, scrambled log, console   (handlers)
//   log_text             play log, scrambled log            (the loop's records)
//   WritePlayAndConsole  play log, console                  (rating roll, lookup)
//   WriteGrowthLine      play log, console, scrambled log   (growth rolls)
//   Print, PrintText     console                            (messages, prompts)
//
// Both files are opened for each command and closed at its end, so they are
// complete on disk while nuruka waits for input.  A write to either log that
// fails is remembered (write_failed()), and the loop ends the run after that
// command: a log with a gap in it must not go on as if it were whole.  Text
// that came from the user or a file is only ever passed as a text, never as
// a format.
#ifndef NURUKA_CHANNELS_CHANNELS_H_
#define NURUKA_CHANNELS_CHANNELS_H_

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp932.h"
#include "platform/files.h"

#if defined(__GNUC__)
#define NURUKA_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define NURUKA_PRINTF(f, a)
#endif

namespace nuruka {

// The scrambled log's file name.
inline constexpr const char kScrambledLogName[] = "Locked.dat";

class Channels {
 public:
  // `console` and `files` must outlive the Channels.
  Channels(Console& console, Files& files);
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  void set_code_num(uint8_t key) { code_num_ = key; }
  uint8_t code_num() const { return code_num_; }
  // Scrambled-log mode.
  bool Code() const { return code_; }
  // The play log's file name.
  const std::string& filename() const { return filename_; }

  // Creates the play log "<stamp>.txt", or the first free "<stamp>-N.txt"
  // (N = 2, 3, ...) if that name is taken: a log of another run is never
  // emptied.  Then opens it for appending.  False on failure.
  bool CreatePlayLog(const std::string& stamp);
  // Opens the play log for appending; false on failure.
  bool ReopenPlayLog();
  enum class StartResult { kStarted, kHeldElsewhere, kFailed };
  // Takes the lock on "Locked.dat" that keeps other runs from writing it
  // while this one does, and with it the file (never through a link).
  // kHeldElsewhere if another run holds it; nothing has changed then.
  StartResult LockScrambledLog();
  // Turns scrambled-log mode on and empties the locked "Locked.dat", which
  // is written until the end of the command.  False on failure.
  // REQUIRES: LockScrambledLog() gave kStarted.
  bool StartScrambledLog();
  // While scrambled-log mode is on, goes on writing "Locked.dat" at its end.
  // The run writes the file it locked, not whatever bears the name now: a
  // Locked.dat removed or replaced meanwhile is never written to, and never
  // shared with a run that has locked a new one.
  bool ReopenScrambledLog();
  // The end of a command: "\n" to both logs, then both are closed.  False if
  // a log could not be written or closed, in this command or before.
  bool EndCommand();
  // Whether a write to either log has failed.
  bool write_failed() const { return write_failed_; }

  void emit(const char* format, ...) NURUKA_PRINTF(2, 3);
  // emit of a finished text, copied as it is.
  void EmitText(std::string_view text);
  void log_text(std::string_view text);
  void WritePlayAndConsole(const char* format, ...) NURUKA_PRINTF(2, 3);
  void WriteGrowthLine(const char* format, ...) NURUKA_PRINTF(2, 3);
  void Print(const char* format, ...) NURUKA_PRINTF(2, 3);
  void PrintText(std::string_view text);

 private:
  // Which channels a text goes to, in which order (see the table above).
  enum class Route { kEmit, kLog, kPlayAndConsole, kGrowth, kConsole };

  void WriteFormatted(Route route, const char* format, va_list args)
      NURUKA_PRINTF(3, 0);
  void Write(Route route, std::string_view text);
  // Formats into text_ and returns it.
  std::string_view Format(const char* format, va_list args)
      NURUKA_PRINTF(2, 0);
  void ToPlayLog(std::string_view text);
  void ToScrambledLog(std::string_view text);

  // Closes `file`, noting a failure; null is left alone.
  void CloseLog(std::unique_ptr<WritableFile>* file);

  Console& console_;
  Files& files_;
  uint8_t code_num_ = 0;
  bool code_ = false;
  std::string filename_;
  bool write_failed_ = false;
  std::unique_ptr<WritableFile> fp_;   // the play log, open during a command
  // Held on "Locked.dat" from co on; fpc_ writes through it, so it is
  // declared first and outlives fpc_.
  std::unique_ptr<FileLock> lock_;
  std::unique_ptr<WritableFile> fpc_;  // the scrambled log, likewise, while code_
  std::string text_;   // the text being written
  std::string codes_;  // its scrambled form
};

}  // namespace nuruka

#endif  // NURUKA_CHANNELS_CHANNELS_H_
