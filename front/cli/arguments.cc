// Tested by arguments_test.cc and the binary tests in tests/.
#include "front/cli/arguments.h"

#include "reading/help.h"

namespace nuruka {

const ProgramInfo kNurukaInfo = {
    "nuruka",
    "Dice tool for a Japanese tabletop RPG. Reads one command per line from\n"
    "standard input and writes its answers in CP932 (Shift-JIS) to standard\n"
    "output; keeps a play log in the current directory. On a UTF-8 terminal,\n"
    "run nuruka-utf8 instead.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n",
    true,
};

const ProgramInfo kNurukaUtf8Info = {
    "nuruka-utf8",
    "Runs nuruka in the current directory for a UTF-8 terminal: reads the\n"
    "lines typed, with line editing and history, sends them to nuruka in\n"
    "CP932, and shows nuruka's output in UTF-8. Before a line that does\n"
    "something other than it looks is sent, it says how nuruka reads it.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n",
    true,
};

const char* NurukaVersion() { return NURUKA_VERSION; }

std::optional<int> AnswerArguments(const ProgramInfo& program,
                                   const std::vector<std::string>& args,
                                   std::FILE* out, std::FILE* err) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && args[0] == "--help") {
    std::fprintf(out, "usage: %s [--help | --version]\n%s", program.name,
                 program.help);
    if (program.list_commands) {
      std::fprintf(out,
                   "\nCommands, one a line (nuruka reads a line byte by byte,"
                   "\nskips what it does not know, and goes by a command's "
                   "first\nletters: 2d6>=7 rolls 2d67, exit ends the run; "
                   "see nuruka(1)):\n%s",
                   EnglishCommandList().c_str());
    }
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fprintf(out, "%s %s\n", program.name, NurukaVersion());
    return 0;
  }
  const std::string& bad =
      args[0] == "--help" || args[0] == "--version" ? args[1] : args[0];
  std::fprintf(err, "%s: unknown argument '%s' (try %s --help)\n", program.name,
               bad.c_str(), program.name);
  return 2;
}

std::vector<std::string> ArgumentsAfterName(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::vector<std::string> ArgumentsAfterName(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg;
    for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) {
      const unsigned long code = static_cast<unsigned long>(*c);
      arg += code < 0x80 ? static_cast<char>(code) : '?';
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace nuruka
