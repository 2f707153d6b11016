// The command loop: start-up, then one pass per command line until e or E,
// the end of input, or a log file that cannot be opened.
#ifndef NURUKA_ENGINE_COMMAND_LOOP_H_
#define NURUKA_ENGINE_COMMAND_LOOP_H_

namespace nuruka {

struct Session;

// The banner, the first prompt and the prompt after every command.
inline constexpr const char kBanner[] = "ヌルカver3.00CG\n";
inline constexpr const char kFirstPrompt[] = "式を入力してください\n";
inline constexpr const char kPrompt[] = "\n次の式を入力してください　終了(E)\n";
inline constexpr const char kFileOpenError[] = "file open error!!\n";
inline constexpr const char kFileWriteError[] = "file write error!!\n";

// Runs a whole session and returns the process's exit status: 0 after a
// line beginning with e or E or at the end of input, 1 after
// "file open error!!\n" or "file write error!!\n".
int wmain(Session& s);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_COMMAND_LOOP_H_
