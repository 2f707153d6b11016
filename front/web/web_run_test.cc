#include "front/web/web_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/session.h"
#include "front/console/console_loop.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/memory_files.h"

namespace nuruka {
namespace {

// What one run leaves: the bytes shown, its exit status and its files.
struct Result {
  std::string shown;
  int status = -1;
  std::map<std::string, std::string> files;
};

// The console program on `input` (its loop, on a fake console).
Result RunConsole(const std::string& input) {
  FakeClock clock;
  FakeConsole console(input);
  RandomSource rng;
  MemoryFiles files;
  Session session(console, clock, rng, files, kDefaultScrambleKey);
  Result result;
  result.status = wmain(session);
  result.shown = console.shown();
  result.files = files.contents();
  return result;
}

// The page's run on the same typed lines, each fed as the page feeds it.
Result RunWeb(const std::vector<std::string>& typed,
              std::vector<std::string>* pieces = nullptr) {
  FakeClock clock;
  MemoryFiles files;
  Result result;
  WebRun run(clock, files, kDefaultScrambleKey, [&](std::string_view piece) {
    result.shown += piece;
    if (pieces != nullptr) pieces->emplace_back(piece);
  });
  Outcome outcome = run.Start();
  for (const std::string& line : typed) {
    if (outcome.ended) break;
    outcome = run.Feed(line);
  }
  EXPECT_TRUE(outcome.ended) << "every script here ends with e";
  result.status = outcome.status;
  result.files = files.contents();
  return result;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

// The page must give what the console program gives, byte for byte, for
// the same typed lines: the engine does all the work in both.
TEST(WebRunTest, SameBytesAsTheConsoleProgram) {
  const std::string long_line = "1d6" + std::string(300, '+') + "2\n";
  static const struct {
    const char* what;
    std::vector<std::string> typed;
  } kCases[] = {
      {"dice, a repeat, modes",
       {"2d6+3\n", "\n", "n\n", "r20@10c2+3\n", "e\n"}},
      {"a recording and its replay",
       {"set m1\n", "2d6\n", "g2\n", "end\n", "m1\n", "\n", "e\n"}},
      {"the scrambled log", {"co\n", "ld1\n", "make el15\n", "e\n"}},
      // Cut at 255 bytes as the console cuts it; the rest is a line of its
      // own.
      {"a line longer than a console line", {long_line, "e\n"}},
      // A two-byte character (ヌ, CP932 83 6B) split by the cut.
      {"a character split by the cut",
       {std::string(254, '1') + "\x83\x6b"
                                "\n",
        "e\n"}},
  };
  for (const auto& c : kCases) {
    const Result console = RunConsole(Joined(c.typed));
    const Result web = RunWeb(c.typed);
    EXPECT_EQ(console.shown, web.shown) << c.what;
    EXPECT_EQ(console.status, web.status) << c.what;
    EXPECT_EQ(console.files, web.files) << c.what;
  }
}

TEST(WebRunTest, WhatFollowsTheEndIsDropped) {
  // e and 299 more bytes: the first 255 end the run, the rest is never fed,
  // as a console program that has exited reads no more of its input.
  const std::string typed = "e" + std::string(298, 'x') + "\n";
  const Result web = RunWeb({typed});
  EXPECT_EQ(0, web.status);
  EXPECT_EQ(std::string(kBanner) + kFirstPrompt, web.shown);
  EXPECT_EQ(RunConsole(typed + "2d6\n").shown, web.shown);
}

TEST(WebRunTest, ALongRollArrivesInPiecesWhileItRuns) {
  std::vector<std::string> pieces;
  const Result web = RunWeb({"100000d6\n", "e\n"}, &pieces);
  // Banner, then the roll in pieces of kPieceBytes or more (the last one
  // less), then nothing for e.
  ASSERT_GE(pieces.size(), 4u);
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    EXPECT_GE(pieces[i].size(), WebConsole::kPieceBytes) << i;
  }
  EXPECT_EQ(RunConsole("100000d6\ne\n").shown, web.shown);
}

}  // namespace
}  // namespace nuruka
