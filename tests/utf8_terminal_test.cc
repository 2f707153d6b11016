// End-to-end tests of nuruka-utf8 on a terminal: the companion reads a
// pseudo-terminal with libedit, as it reads a player's, and runs the built
// nuruka. Typed texts are u8 literals and what nuruka stores is CP932,
// written as escapes with the text in a comment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/pseudo_terminal.h"
#include "testing/screen.h"
#include "testing/temp_dir.h"
#include "tests/binary_runner.h"
#include "test_paths.h"  // NURUKA_UTF8_BINARY (the build's own)

namespace nuruka {
namespace {

const std::string kPromptEnd = "(E)";  // the end of every prompt but the first
const std::string kFirstPrompt = u8"式を入力してください";
const std::string kEnd = "\x04";   // Ctrl+D
const std::string kUp = "\x1b[A";  // what the Up arrow sends

class Utf8TerminalTest : public ::testing::Test {
 protected:
  // Starts the companion in `dir` (default: the test's own), with the
  // history kept in the test's state directory.
  std::unique_ptr<PseudoTerminal> Start(const std::string& dir = "") {
    auto terminal = std::make_unique<PseudoTerminal>(
        NURUKA_UTF8_BINARY, dir.empty() ? dir_.path() : dir,
        std::vector<std::string>{"XDG_STATE_HOME=" + state_.path(),
                                 "HOME=" + state_.path()});
    EXPECT_TRUE(terminal->started());
    EXPECT_TRUE(terminal->WaitFor(kFirstPrompt)) << terminal->shown();
    return terminal;
  }

  // The one play log in `dir`.
  static std::string PlayLog(const std::string& dir) {
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (std::regex_match(entry.path().filename().string(),
                           std::regex("[0-9]{14}\\.txt"))) {
        logs.push_back(entry.path().string());
      }
    }
    EXPECT_EQ(1u, logs.size()) << dir;
    return logs.empty() ? "" : Slurp(logs[0]);
  }

  // Types `keys` and waits for nuruka's next prompt.
  static bool Answered(PseudoTerminal* terminal, const std::string& keys) {
    const int prompts = terminal->Count(kPromptEnd);
    terminal->Type(keys);
    return terminal->WaitFor(kPromptEnd, prompts + 1);
  }

  std::string PlayLog() const { return PlayLog(dir_.path()); }
  std::string File(const std::string& name) const {
    return Slurp(dir_.path() + "/" + name);
  }
  const std::string& dir() const { return dir_.path(); }
  const std::string& state() const { return state_.path(); }

 private:
  TempDir dir_;
  TempDir state_;
};

TEST_F(Utf8TerminalTest, TypedJapaneseReachesTheLogAndAMemoryFileAsCp932) {
  auto terminal = Start();
  // nuruka shows its recording message only once the recording ends.
  ASSERT_TRUE(Answered(terminal.get(), u8"set m1\n2d6+3 攻撃\nend\n"));
  ASSERT_TRUE(Answered(terminal.get(), u8"ldc111 エルフ\n"));
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());

  // "2d6+3 攻撃" and "ldc111 エルフ", then "大恋愛したことがある".
  EXPECT_EQ("2d6+3 \x8D\x55\x8C\x82\n", File("M1.txt"));
  EXPECT_EQ(
      "\nldc111 \x83\x47\x83\x8B\x83\x74\n"
      "\x91\xE5\x97\xF6\x88\xA4\x82\xB5\x82\xBD\x82\xB1\x82\xC6\x82\xAA\x82\xA0"
      "\x82\xE9\n",
      PlayLog());
}

TEST_F(Utf8TerminalTest, FullWidthFormsRollAsTheirAsciiCommand) {
  auto terminal = Start();
  ASSERT_TRUE(Answered(terminal.get(), u8"ｒ２０＠１０\n"));
  ASSERT_TRUE(Answered(terminal.get(), u8"ｃ２０ｄ７\n"));
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());

  // A rating roll at rating 20 with criticals from 10 on: two dice per roll,
  // rolling again as long as a roll reaches 10.
  const std::string log = PlayLog();
  EXPECT_TRUE(std::regex_match(
      log, std::regex("r20@10\n(\\[[1-6],[1-6]:[^\\]]+\\])+"
                      // "<クリティカル×" and the number of criticals
                      "(<\x83N\x83\x8A\x83"
                      "e\x83"
                      "B\x83J\x83\x8B\x81~[0-9]+>)?"
                      "\\+0=[0-9]+\nc20d7\n\\[7:5\\]\n\n")))
      << log;
}

TEST_F(Utf8TerminalTest, LineWithoutCp932CodeIsRefusedAndNothingSent) {
  // Outside the EXPECT macros, which would also write their arguments'
  // source text in this file's execution character set.
  const std::string typed = u8"2d6 🎲";
  const std::string message =
      u8"nuruka-utf8: line not sent: 🎲 (U+1F3B2) has no CP932 code";
  auto terminal = Start();
  terminal->Type(typed + "\n");
  ASSERT_TRUE(terminal->WaitFor("has no CP932 code"));
  // nuruka still waits for its first line, and its prompt says so again.
  // (Typed before it is back, the next line would be echoed by the
  // terminal itself, above it.)
  ASSERT_TRUE(terminal->WaitFor(kFirstPrompt, 2)) << terminal->shown();
  ASSERT_TRUE(Answered(terminal.get(), "c20d7\n"));
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());

  EXPECT_EQ("c20d7\n[7:5]\n\n", PlayLog());
  Screen screen(PseudoTerminal::kWidth);
  screen.Feed(terminal->shown());
  EXPECT_EQ("", screen.error());
  const std::vector<std::string> rows = screen.Rows();
  ASSERT_LE(6u, rows.size());
  EXPECT_EQ(typed, rows[2]);
  EXPECT_EQ(message, rows[3]);
  // The prompt again, so the player sees that nuruka still waits.
  EXPECT_EQ(kFirstPrompt, rows[4]) << terminal->shown();
  EXPECT_EQ("c20d7", rows[5]);
}

// A byte that is no UTF-8 refuses its line, as it does in a pipe, instead
// of vanishing from it.
TEST_F(Utf8TerminalTest, ALineWithABadByteIsRefusedWhole) {
  auto terminal = Start();
  terminal->Type("2d6+1\xff\n");
  ASSERT_TRUE(
      terminal->WaitFor("nuruka-utf8: line not sent: byte 0xFF is not UTF-8"))
      << terminal->shown();
  ASSERT_TRUE(Answered(terminal.get(), "c20d7\n"));
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());
  EXPECT_EQ("c20d7\n[7:5]\n\n", PlayLog());
}

// A line that does something other than it looks is read back under it
// before it is sent; one that would end the run is sent only on a yes.
TEST_F(Utf8TerminalTest, SurprisingLinesAreReadBackAndAnEndingLineAsked) {
  const std::string skipped = u8"2d67 を振ります（「>=」は読みません）";
  const std::string question = u8"この行で終了します。送りますか？ (y/N) ";
  const std::string ends = u8"終了します（「exit」の e を読みます。e で始まる行はすべて終了です）";
  auto terminal = Start();
  ASSERT_TRUE(Answered(terminal.get(), "2d6>=7\n"));
  ASSERT_TRUE(Answered(terminal.get(), "2d6\n"));  // nothing to say
  terminal->Type("exit\n");
  ASSERT_TRUE(terminal->WaitFor(question)) << terminal->shown();
  terminal->Type("n\n");
  ASSERT_TRUE(terminal->WaitFor(u8"送りませんでした"));
  ASSERT_TRUE(Answered(terminal.get(), "c20d7\n"));
  terminal->Type("exit\n");
  ASSERT_TRUE(terminal->WaitFor(question, 2)) << terminal->shown();
  terminal->Type("y\n");
  EXPECT_EQ(0, terminal->Finish());

  // The declined exit never reached nuruka; the confirmed one ended it.
  const std::string log = PlayLog();
  EXPECT_TRUE(std::regex_match(
      log, std::regex("2d6>=7\n\\([0-9]+,[0-9]+\\)=[0-9]+\n"
                      "2d6\n\\([1-6],[1-6]\\)=[0-9]+\nc20d7\n\\[7:5\\]\n\n")))
      << log;
  Screen screen(PseudoTerminal::kWidth);
  screen.Feed(terminal->shown());
  EXPECT_EQ("", screen.error());
  const std::vector<std::string> rows = screen.Rows();
  const auto row = [&](const std::string& text) {
    return std::find(rows.begin(), rows.end(), text) - rows.begin();
  };
  // Each read-back stands right under its line.
  EXPECT_EQ(row("2d6>=7") + 1, row(skipped)) << terminal->shown();
  EXPECT_EQ(row("exit") + 1, row(ends)) << terminal->shown();
  ASSERT_LT(row("2d6") + 1, static_cast<long>(rows.size()));
  EXPECT_TRUE(std::regex_match(rows[row("2d6") + 1],
                               std::regex("\\([1-6],[1-6]\\)=[0-9]+")))
      << terminal->shown();
}

TEST_F(Utf8TerminalTest, UpThenEnterRepeatsAnEarlierLine) {
  auto terminal = Start();
  ASSERT_TRUE(Answered(terminal.get(), "c20d7\n"));
  ASSERT_TRUE(Answered(terminal.get(), "x\n"));
  ASSERT_TRUE(Answered(terminal.get(), kUp + kUp + "\n"));
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());

  // No escape byte reached nuruka.
  EXPECT_EQ("c20d7\n[7:5]\n\nx\n\nc20d7\n[7:5]\n\n", PlayLog());
}

TEST_F(Utf8TerminalTest, HistorySurvivesARestart) {
  {
    auto terminal = Start();
    ASSERT_TRUE(Answered(terminal.get(), u8"ldc111\n"));
    ASSERT_TRUE(Answered(terminal.get(), u8"c20d7\n"));
    terminal->Type("e\n");
    EXPECT_EQ(0, terminal->Finish());
  }
  EXPECT_TRUE(std::filesystem::exists(state() + "/nuruka/history"));

  TempDir second;
  auto terminal = Start(second.path());
  ASSERT_TRUE(
      Answered(terminal.get(), kUp + kUp + kUp + "\n"));  // e, c20d7, ldc111
  terminal->Type(kEnd);
  EXPECT_EQ(0, terminal->Finish());
  // "ldc111", then "大恋愛したことがある".
  EXPECT_EQ(
      "ldc111\n\x91\xE5\x97\xF6\x88\xA4\x82\xB5\x82\xBD\x82\xB1\x82\xC6\x82\xAA"
      "\x82\xA0\x82\xE9\n",
      PlayLog(second.path()));
}

// A history file that is no regular file is left alone: a FIFO would block
// the start for ever, a link to /dev/zero would be read without end.
TEST_F(Utf8TerminalTest, AHistoryFileThatIsNoRegularFileIsNotUsed) {
  const std::string history = state() + "/nuruka/history";
  std::filesystem::create_directories(state() + "/nuruka");
  for (const bool fifo : {true, false}) {
    std::filesystem::remove(history);
    if (fifo) {
      ASSERT_EQ(0, mkfifo(history.c_str(), 0600));
    } else {
      std::filesystem::create_symlink("/dev/zero", history);
    }
    auto terminal = Start();
    EXPECT_TRUE(terminal->WaitFor("is not a regular file: running without "
                                  "history"))
        << terminal->shown();
    ASSERT_TRUE(Answered(terminal.get(), "c20d7\n"));
    terminal->Type("e\n");
    EXPECT_EQ(0, terminal->Finish());
    EXPECT_EQ(fifo, std::filesystem::is_fifo(history));
    EXPECT_EQ(!fifo, std::filesystem::is_symlink(history));
  }
}

TEST_F(Utf8TerminalTest, ReplayedOutputArrivesAboveTheLineBeingTyped) {
  std::ofstream(dir() + "/M1.txt") << "c20d7\nc20d7\nc20d7\n";
  auto terminal = Start();
  // "2d" is typed before nuruka has answered m1: the replay's output
  // arrives while it is on the screen.
  ASSERT_TRUE(Answered(terminal.get(), "m1\n2d"));
  ASSERT_TRUE(Answered(terminal.get(), "6\n"));
  terminal->Type("e\n");
  EXPECT_EQ(0, terminal->Finish());

  const std::string log = PlayLog();
  // m1 itself is not logged and leaves an empty line.
  EXPECT_EQ(
      0u, log.find("\nc20d7\n[7:5]\n\nc20d7\n[7:5]\n\nc20d7\n[7:5]\n\n2d6\n("))
      << log;

  Screen screen(PseudoTerminal::kWidth);
  screen.Feed(terminal->shown());
  EXPECT_EQ("", screen.error());
  std::vector<std::string> rows = screen.Rows();
  ASSERT_EQ(20u, rows.size()) << terminal->shown();
  EXPECT_TRUE(
      std::regex_match(rows[16], std::regex("\\([1-6],[1-6]\\)=[0-9]+")))
      << rows[16];
  rows[16] = "(dice)";
  const std::string prompt = u8"次の式を入力してください　終了(E)";
  EXPECT_EQ((std::vector<std::string>{u8"ヌルカver3.00CG",
                                      kFirstPrompt,
                                      "m1",
                                      "",
                                      "c20d7",
                                      "[7:5]",
                                      "",
                                      "c20d7",
                                      "[7:5]",
                                      "",
                                      "c20d7",
                                      "[7:5]",
                                      "",
                                      "",
                                      prompt,
                                      "2d6",
                                      "(dice)",
                                      prompt,
                                      "e",
                                      ""}),
            rows);
}

TEST_F(Utf8TerminalTest, CtrlCEndsTheRunAndTheTypedLineGoesNowhere) {
  auto terminal = Start();
  terminal->Type("2d");
  ASSERT_TRUE(terminal->WaitFor("2d"));
  terminal->Type("\x03");
  EXPECT_EQ(128 + SIGINT, terminal->Finish());
  EXPECT_EQ("", PlayLog());
}

}  // namespace
}  // namespace nuruka
