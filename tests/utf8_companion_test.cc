// End-to-end tests of nuruka-utf8: the companion runs the built nuruka with
// the same input and shows its output as UTF-8. Expected texts are u8
// literals, which stay UTF-8 although this file's other literals are CP932.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"
#include "tests/binary_runner.h"
#include "test_paths.h"  // NURUKA_UTF8_BINARY (the build's own)

namespace nuruka {
namespace {

const std::string kStartUtf8 = u8"ヌルカver3.00CG\n式を入力してください\n";
const std::string kPromptUtf8 = u8"\n次の式を入力してください　終了(E)\n";
const std::string kCompanion = "\"" NURUKA_UTF8_BINARY "\"";

class Utf8CompanionTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const {
    return Slurp(dir_.path() + "/" + name);
  }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST_F(Utf8CompanionTest, ShowsAWholeSessionInUtf8AndLeavesTheLogInCp932) {
  BinaryRun run = RunShell(
      dir(), "c20d7\nldc111\nco\nn\nmake xx\nldc110\nE\nc20d7\n", kCompanion);
  EXPECT_EQ(0, run.status);
  const std::string& p = kPromptUtf8;
  EXPECT_EQ(kStartUtf8 + "[7:5]\n" + p + u8"大恋愛したことがある" + p +
                u8"暗号化ログ出力モード\n" + p + u8"ラズモを解放しました\n" +
                p + "error\n" + p + u8"[エラー]" + p,
            run.shown);
  // nuruka's own files are untouched by the conversion:
  // "大恋愛したことがある" and "[エラー]" in CP932.
  EXPECT_EQ(
      "c20d7\n[7:5]\n\nldc111\n"
      "\x91\xE5\x97\xF6\x88\xA4\x82\xB5\x82\xBD\x82\xB1\x82\xC6\x82\xAA\x82\xA0"
      "\x82\xE9\n\n\nmake xx\nerror\n\nldc110\n[\x83G\x83\x89\x81[]\n",
      File(kFrozenLogName));
}

TEST_F(Utf8CompanionTest, PipedLinesGoToNurukaAsCp932) {
  // Full-width forms, a line CP932 cannot hold, Japanese, and a last line
  // without its newline.
  BinaryRun run = RunShell(dir(), u8"ｃ２０ｄ７\n2d6 🎲\nldc111 エルフ\nc20d7",
                           kCompanion + " 2>err.txt");
  EXPECT_EQ(0, run.status);
  // "ldc111 エルフ", then "大恋愛したことがある"; the last line reaches
  // nuruka, and its log, without a newline.
  EXPECT_EQ(
      "c20d7\n[7:5]\n\nldc111 \x83\x47\x83\x8B\x83\x74\n"
      "\x91\xE5\x97\xF6\x88\xA4\x82\xB5\x82\xBD\x82\xB1\x82\xC6\x82\xAA\x82\xA0"
      "\x82\xE9\nc20d7[7:5]\n\n",
      File(kFrozenLogName));
  const std::string message =
      u8"nuruka-utf8: line not sent: 🎲 (U+1F3B2) has no CP932 code\n";
  EXPECT_EQ(message, File("err.txt"));
}

// A memory file (or a Locked.dat) made by someone else is shown, echo
// included, with its control bytes visible: none reaches the terminal.
TEST_F(Utf8CompanionTest, ControlBytesFromAFileAreShownNotObeyed) {
  // A window title, a clipboard write (OSC 52), clearing the screen.
  std::ofstream(dir() + "/M1.txt")
      << "\x1b]0;pwned\x07\x1b]52;c;cGF5bG9hZA==\x07\x1b[2J\r\n";
  BinaryRun run = RunShell(dir(), "m1\n", kCompanion);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::string::npos, run.shown.find('\x1b')) << run.shown;
  EXPECT_EQ(std::string::npos, run.shown.find('\x07')) << run.shown;
  EXPECT_NE(std::string::npos,
            run.shown.find("^[]0;pwned^G^[]52;c;cGF5bG9hZA==^G^[[2J^M\n"))
      << run.shown;
}

TEST_F(Utf8CompanionTest, SameTextAsIconvGivesForTheWholeRun) {
  // Dice, sheets and long outputs; the frozen clock gives both runs the same
  // seed, so nuruka prints the same bytes twice.
  const std::string script =
      "2d6+3\nr20@10c2+3\nk20@11\nmake el15\nmake hu113\ng12\nld6\nld5\n\n"
      "300d6\nna\n10d6\nl\n5d6\ne\n";
  TempDir direct;
  BinaryRun expected =
      RunShell(direct.path(), script, "\"$NURUKA\" | iconv -f CP932 -t UTF-8");
  ASSERT_EQ(0, expected.status);
  ASSERT_NE(std::string::npos, expected.shown.find(u8"ポイント評価"));

  BinaryRun run = RunShell(dir(), script, kCompanion);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(expected.shown, run.shown);
  EXPECT_EQ(Slurp(direct.path() + "/" + kFrozenLogName), File(kFrozenLogName));
}

TEST_F(Utf8CompanionTest,
       CutCharacterFromLrBecomesReplacementAndTheRestGoesOn) {
  // With this key the lead byte 83 of "ア" (83 41, typed in UTF-8) is stored
  // as the byte 10, so lr ends a piece after it and prints its own newline
  // inside the character: 83 0A 41.
  const std::string key = "NURUKA_SCRAMBLE_KEY=135 ";
  ASSERT_EQ(0, RunShell(dir(), u8"co\nxア\ne\n", key + kCompanion).status);

  BinaryRun run = RunShell(dir(), "lr\ne\n", key + kCompanion);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(kStartUtf8 + u8"\nx\uFFFD\nA\n\n\n" + kPromptUtf8, run.shown);
}

TEST_F(Utf8CompanionTest, PassesTheExitStatusThrough) {
  BinaryRun lr = RunShell(dir(), "lr\n", kCompanion);
  EXPECT_EQ(1, lr.status);
  EXPECT_EQ(kStartUtf8 + "file open error!!\n", lr.shown);

  // Stand-ins for nuruka: found beside the companion first, else on the
  // PATH; the last one prints half a character and is killed.
  const std::string beside = dir() + "/beside";
  const std::string alone = dir() + "/alone";
  const std::string path = dir() + "/path";
  for (const std::string& folder : {beside, alone, path}) {
    std::filesystem::create_directory(folder);
  }
  for (const std::string& folder : {beside, alone}) {
    std::filesystem::copy_file(NURUKA_UTF8_BINARY, folder + "/nuruka-utf8");
  }
  const auto write_script = [](const std::string& file, const char* body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  };
  write_script(path + "/nuruka", "printf 'ok'; exit 7");
  write_script(beside + "/nuruka", "printf 'ok\\203'; kill -TERM $$");

  const struct {
    std::string shell;
    int status;
    std::string shown;
  } kCases[] = {
      {"PATH=" + path + ":$PATH " + alone + "/nuruka-utf8", 7, "ok"},
      {"PATH=" + path + ":$PATH " + beside + "/nuruka-utf8", 128 + SIGTERM,
       u8"ok\uFFFD"},
      {"PATH=/nowhere " + alone + "/nuruka-utf8", 127, ""},
  };
  for (const auto& c : kCases) {
    BinaryRun run = RunShell(dir(), "", c.shell);
    EXPECT_EQ(c.status, run.status) << c.shell;
    EXPECT_EQ(c.shown, run.shown) << c.shell;
  }
}

// Reads from `fd` until `text` has arrived, for at most ten seconds.
bool ReadUntil(int fd, const std::string& text, std::string* got) {
  while (got->find(text) == std::string::npos) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) return false;
    got->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

TEST_F(Utf8CompanionTest, ShowsEachAnswerWhileNurukaWaitsForTheNextLine) {
  int to_game[2];
  int from_game[2];
  ASSERT_EQ(0, pipe2(to_game, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(from_game, O_CLOEXEC));
  const pid_t pid = fork();
  ASSERT_LE(0, pid);
  if (pid == 0) {
    dup2(to_game[0], STDIN_FILENO);
    dup2(from_game[1], STDOUT_FILENO);
    if (chdir(dir().c_str()) == 0) {
      execl(NURUKA_UTF8_BINARY, "nuruka-utf8", static_cast<char*>(nullptr));
    }
    _exit(126);
  }
  close(to_game[0]);
  close(from_game[1]);

  // The input stays open: what arrives was shown before nuruka's end.
  std::string got;
  EXPECT_TRUE(ReadUntil(from_game[0], kStartUtf8, &got));
  EXPECT_EQ(kStartUtf8, got);
  ASSERT_EQ(3, write(to_game[1], "co\n", 3));
  EXPECT_TRUE(ReadUntil(from_game[0], kPromptUtf8, &got));
  EXPECT_EQ(kStartUtf8 + u8"暗号化ログ出力モード\n" + kPromptUtf8, got);

  close(to_game[1]);  // end of input ends nuruka as e does
  char rest[64];
  while (read(from_game[0], rest, sizeof(rest)) > 0) {
  }
  close(from_game[0]);
  int status = -1;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
}  // namespace nuruka
