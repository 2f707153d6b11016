// Tests of the test-only TempDir (testing/temp_dir.h), whose destructor
// removes a whole tree and so must never be left holding a path it did not
// make.
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace nuruka {
namespace {

TEST(TempDirTest, MakesAFreshDirectoryAndRemovesIt) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// /proc is a directory in which nobody, root included, can make one.
TEST(TempDirDeathTest, AbortsWhenNoDirectoryCanBeMade) {
  if (!std::filesystem::is_directory("/proc/self")) GTEST_SKIP() << "no /proc";
  EXPECT_DEATH(
      {
        setenv("TMPDIR", "/proc", 1);
        TempDir dir;
      },
      "mkdtemp /proc/nuruka-");
}

}  // namespace
}  // namespace nuruka
