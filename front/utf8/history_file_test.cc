#include "front/utf8/history_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace nuruka {
namespace {

TEST(HistoryFileTest, StateHomeFirstThenHome) {
  static const struct {
    const char* xdg_state_home;
    const char* home;
    const char* path;
  } kCases[] = {
      {"/s", "/h", "/s/nuruka/history"},
      {nullptr, "/h", "/h/.local/state/nuruka/history"},
      // The XDG rules: an empty or relative value counts as unset.
      {"", "/h", "/h/.local/state/nuruka/history"},
      {"state", "/h", "/h/.local/state/nuruka/history"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    const std::string name =
        std::string(c.xdg_state_home ? c.xdg_state_home : "(unset)") + " " +
        (c.home ? c.home : "(unset)");
    EXPECT_EQ(c.path, HistoryPath(c.xdg_state_home, c.home)) << name;
  }
}

TEST(HistoryFileTest, MakesTheMissingDirectoriesForTheUserAlone) {
  TempDir dir;
  const std::string path = dir.path() + "/a/b/history";
  ASSERT_TRUE(MakeParentDirectories(path));
  EXPECT_TRUE(MakeParentDirectories(path));  // already there
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::perms::owner_all,
            fs::status(dir.path() + "/a/b").permissions() & fs::perms::all);
  EXPECT_FALSE(fs::exists(path));

  // A plain file where a directory should be.
  { std::ofstream(path) << "x"; }
  EXPECT_FALSE(MakeParentDirectories(path + "/x"));
}

}  // namespace
}  // namespace nuruka
