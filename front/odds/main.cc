// nuruka-odds: the exact odds of nuruka's roll lines, printed in UTF-8 (see
// run.h).  Hands run.cc its arguments and the files of the current
// directory, and prints what it gives back.
//
// Tested end to end by tests/odds_chart_test.py and tools/package_test.sh.
#include <cstdio>
#include <string>
#include <vector>

#include "front/odds/run.h"
#include "platform/files.h"
#include "platform/std_descriptors.h"
#include "platform/windows_console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Writes `text` whole to `stream`; false if it could not.
bool WriteAll(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

int Run(const std::vector<std::string>& args) {
  // A reader that went away, or a chart past the file size limit, is a
  // write error like any other: reported, exit status 1, and no temporary
  // file left behind.
  nuruka::IgnoreSignalsOfFailedWrites();
  nuruka::DiskFiles files;
  std::string out;
  std::string err;
  int status =
      nuruka::RunOdds(args, files, &out, &err, nuruka::NamesStandardOutput);
  if (!WriteAll(stdout, out)) {
    err += "nuruka-odds: cannot write to standard output\n";
    if (status == 0) status = nuruka::kOddsCannotWrite;
  }
  WriteAll(stderr, err);
  return status;
}

}  // namespace

#if defined(_WIN32)
// Windows starts a Unicode console program here (linked with -municode):
// the arguments arrive as UTF-16 and are handed on as UTF-8, the encoding
// the console is switched to while nuruka-odds prints.
int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0,
                                      nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) {
      WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &arg[0], n, nullptr,
                          nullptr);
    }
    arg.resize(arg.size() - 1);  // the terminating NUL
    args.push_back(arg);
  }
  nuruka::SetConsoleCodePageUtf8();
  const int status = Run(args);
  nuruka::RestoreConsoleCodePages();
  return status;
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
