#include "front/cli/arguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace nuruka {
namespace {

struct Answer {
  int status;  // -1: the program runs
  std::string out;
  std::string err;
};

std::string Slurp(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

Answer Ask(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const std::optional<int> status =
      AnswerArguments(kNurukaInfo, args, out, err);
  return {status ? *status : -1, Slurp(out), Slurp(err)};
}

TEST(ArgumentsTest, HelpVersionAndEverythingElse) {
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* out_starts;
    const char* err;
  } kCases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, "usage: nuruka [--help | --version]\nDice tool", ""},
      {{"--version"}, 0, "nuruka " NURUKA_VERSION "\n", ""},
      // Anything else is one line naming the argument, and no run.
      {{"-h"}, 2, "", "nuruka: unknown argument '-h' (try nuruka --help)\n"},
      {{""}, 2, "", "nuruka: unknown argument '' (try nuruka --help)\n"},
      {{"--help", "x"},
       2,
       "",
       "nuruka: unknown argument 'x' (try nuruka --help)\n"},
      {{"x", "--help"},
       2,
       "",
       "nuruka: unknown argument 'x' (try nuruka --help)\n"},
      {{"--version", "--help"},
       2,
       "",
       "nuruka: unknown argument '--help' (try nuruka --help)\n"},
      {{"%s%n"},
       2,
       "",
       "nuruka: unknown argument '%s%n' (try nuruka --help)\n"},
  };
  for (const auto& c : kCases) {
    std::string name;
    for (const std::string& arg : c.args) name += "[" + arg + "]";
    const Answer answer = Ask(c.args);
    EXPECT_EQ(c.status, answer.status) << name;
    EXPECT_EQ(0u, answer.out.rfind(c.out_starts, 0)) << name << answer.out;
    EXPECT_EQ(c.err, answer.err) << name;
  }
}

TEST(ArgumentsTest, WideArgumentsKeepAsciiOnly) {
  wchar_t name[] = L"nuruka.exe";
  wchar_t help[] = L"--help";
  wchar_t other[] = L"-\u00E9\u30A2";
  wchar_t* argv[] = {name, help, other, nullptr};
  EXPECT_EQ((std::vector<std::string>{"--help", "-??"}),
            ArgumentsAfterName(3, argv));
  EXPECT_EQ(std::vector<std::string>{}, ArgumentsAfterName(1, argv));
}

}  // namespace
}  // namespace nuruka
