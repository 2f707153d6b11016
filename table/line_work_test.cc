#include "table/line_work.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace nuruka {
namespace {

TEST(LineWorkTest, CountsDiceAndCommands) {
  // An m line replays M1.txt; see each row's files.
  using std::string_view_literals::operator""sv;
  static const struct {
    std::string_view typed;
    const char* previous;
    const char* memory_file;  // M1.txt, or null for none
    uint64_t work;
  } kCases[] = {
      // One line, one command.
      {"2d6+3\n", "", nullptr, 3},
      {"1000000000d6\n", "", nullptr, 1000000001},
      {"d\n", "", nullptr, 3},  // d alone is 2d6
      {"g5\n", "", nullptr, 1 + 5 * 13},
      {"20c10+1d6\n", "", nullptr, 1 + 36 + 1},
      {"r20@10\n", "", nullptr, 37},
      {"make 1\n", "", nullptr, 13},
      {"ld\n", "", nullptr, 1},
      // An empty line repeats the previous command.
      {"\n", "30d6\n", nullptr, 31},
      // A NUL ends the command.
      {"5d6\x00" "999999999d6\n"sv, "", nullptr, 6},
      // A replay is its file's lines ...
      {"m1\n", "", "2d6\n5d6\n", 1 + 3 + 6},
      {"m1\n", "", nullptr, 1},
      // ... but a file that may start a replay may pass 101 times.
      {"m1\n", "", "2d6\nm1\n", 1 + 101 * (3 + 1)},
      {"m1\n", "", "\n2d6\n", 1 + 101 * (1 + 3)},
  };
  for (const auto& c : kCases) {
    std::map<std::string, std::string> files;
    if (c.memory_file != nullptr) files["M1.txt"] = c.memory_file;
    RunState state;
    state.previous = c.previous;
    state.files = &files;
    EXPECT_EQ(c.work, LineWork(c.typed, state)) << c.typed;
  }
}

// A line longer than the console's 255 bytes is two command lines.
TEST(LineWorkTest, LongLineCutAsTheConsoleCutsIt) {
  const std::string first = "1d6" + std::string(252, '+');  // 255 bytes
  RunState state;
  EXPECT_EQ(2u + 4, LineWork(first + "3d6\n", state));
}

// The line that ends a recording may resume the replay that the recording
// paused.
TEST(LineWorkTest, EndOfRecordingCountsTheResumedReplay) {
  const std::map<std::string, std::string> files = {{"M1.txt", "9d6\n"}};
  RunState state;
  state.files = &files;
  state.recording = true;
  state.replaying = true;
  EXPECT_EQ(1u + 10, LineWork("end\n", state));
  state.replaying = false;
  EXPECT_EQ(1u, LineWork("end\n", state));
}

}  // namespace
}  // namespace nuruka
