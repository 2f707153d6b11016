// nuruka-utf8: runs nuruka for a UTF-8 terminal. The companion reads the
// player's lines itself (with line editing and history on a terminal),
// sends them to nuruka in CP932, and shows nuruka's CP932 output converted
// to UTF-8 chunk by chunk, as it arrives, so prompts appear while nuruka
// waits for a line (iconv(1) would wait for the end of the whole run). The
// exit status is nuruka's own, or 128 plus the signal that ended it.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "front/cli/arguments.h"
#include "front/utf8/game_process.h"
#include "front/utf8/history_file.h"
#include "front/utf8/input_loops.h"
#include "text/typed_line.h"

namespace nuruka {
namespace {

// The nuruka installed beside this program (the pair is installed and built
// into one directory), or else the name to find on the PATH.
std::string NurukaPath() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length > 0) {
    std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      path.resize(slash + 1);
      path += "nuruka";
      if (access(path.c_str(), X_OK) == 0) return path;
    }
  }
  return "nuruka";
}

// The companion's terminal is UTF-8 whatever the locale says: with LANG
// unset (common over ssh and in containers) the locale is ASCII, and libedit
// would show typed Japanese as escapes. Returns false when no UTF-8 locale
// can be had; the terminal's own line editing is left then.
bool UseUtf8Characters() {
  const auto is_utf8 = [] {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  };
  if (std::setlocale(LC_CTYPE, "") != nullptr && is_utf8()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && is_utf8();
}

int Main(int argc, char** argv) {
  if (std::optional<int> status = AnswerArguments(
          kNurukaUtf8Info, ArgumentsAfterName(argc, argv), stdout, stderr)) {
    return *status;
  }
  std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
  if (encoder == nullptr) {
    std::fprintf(stderr, "nuruka-utf8: no CP932 converter: %s\n",
                 std::strerror(errno));
    return 1;
  }
  const bool edit =
      isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && UseUtf8Characters();
  std::string error;
  std::unique_ptr<GameProcess> game = GameProcess::Start(NurukaPath(), &error);
  if (game == nullptr) {
    std::fprintf(stderr, "nuruka-utf8: %s\n", error.c_str());
    return 1;
  }
  if (!edit || !EditLines(game.get(), encoder.get(),
                          HistoryPath(std::getenv("XDG_STATE_HOME"),
                                      std::getenv("HOME")))) {
    PassLines(game.get(), encoder.get());
  }
  return game->Wait();
}

}  // namespace
}  // namespace nuruka

int main(int argc, char** argv) { return nuruka::Main(argc, argv); }
