#include "platform/memory_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace nuruka {
namespace {

std::string Dump(const std::map<std::string, FileChange>& changes) {
  static const char* const kKinds[] = {"+", "=", "-"};
  std::string dump;
  for (const auto& [name, change] : changes) {
    dump += name + kKinds[static_cast<int>(change.kind)] + change.bytes + ";";
  }
  return dump;
}

void Append(Files& files, const std::string& name, const std::string& bytes,
            bool truncate = false) {
  std::unique_ptr<WritableFile> file =
      files.OpenForWriting(name, FileMode::kText, truncate);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->Append(bytes));
  EXPECT_TRUE(file->Close());
}

// What a store is told after each step: a log that grows is appended to, a
// file written anew is replaced whole.  "+" appended, "=" replaced,
// "-" removed.
TEST(MemoryFilesTest, TakeChangesSaysHowEachFileChanged) {
  const struct {
    const char* what;
    std::function<void(MemoryFiles&)> step;
    const char* changes;
  } kCases[] = {
      {"appended twice",
       [](MemoryFiles& f) {
         Append(f, "log", "b");
         Append(f, "log", "c");
       },
       "log+bc;"},
      {"opened, nothing written", [](MemoryFiles& f) { Append(f, "log", ""); },
       ""},
      {"new by appending", [](MemoryFiles& f) { Append(f, "new", "x"); },
       "new=x;"},
      {"truncated, then appended",
       [](MemoryFiles& f) {
         Append(f, "log", "b", true);
         Append(f, "log", "c");
       },
       "log=bc;"},
      {"appended, then replaced",
       [](MemoryFiles& f) {
         Append(f, "log", "b");
         f.Replace("log", "r", FileMode::kText);
       },
       "log=r;"},
      {"created", [](MemoryFiles& f) { f.CreateNew("c"); }, "c=;"},
      {"taken name", [](MemoryFiles& f) { f.CreateNew("log"); }, ""},
      {"locked new",
       [](MemoryFiles& f) {
         std::unique_ptr<FileLock> lock;
         f.Lock("Locked.dat", &lock);
       },
       "Locked.dat=;"},
      {"locked, written",
       [](MemoryFiles& f) {
         std::unique_ptr<FileLock> lock;
         f.Lock("log", &lock);
         lock->OpenForWriting(false)->Append("L");
       },
       "log+L;"},
      {"removed", [](MemoryFiles& f) { f.Remove("log"); }, "log-;"},
      {"removed, written again",
       [](MemoryFiles& f) {
         f.Remove("log");
         Append(f, "log", "n");
       },
       "log=n;"},
      {"only read",
       [](MemoryFiles& f) {
         f.OpenRegular("log", FileMode::kText, Links::kRefuse);
       },
       ""},
  };
  for (const auto& c : kCases) {
    MemoryFiles files(std::map<std::string, std::string>{{"log", "a"}});
    c.step(files);
    EXPECT_EQ(c.changes, Dump(files.TakeChanges())) << c.what;
    EXPECT_EQ("", Dump(files.TakeChanges())) << c.what << ", taken";
    EXPECT_EQ(0, files.open_files()) << c.what;
  }
}

// The changes, applied in order to a copy of the files as they were, give
// the files as they are: what a store that applies them keeps.
TEST(MemoryFilesTest, ChangesAppliedGiveTheFiles) {
  MemoryFiles files(
      std::map<std::string, std::string>{{"log", "a"}, {"M1.txt", "2d6\n"}});
  std::map<std::string, std::string> copy = files.contents();
  auto apply = [&] {
    for (const auto& [name, change] : files.TakeChanges()) {
      ApplyFileChange(name, change, &copy);
    }
  };
  Append(files, "log", "b");
  apply();
  std::unique_ptr<WritableFile> open =
      files.OpenForWriting("log", FileMode::kText, false);
  open->Append("c");
  apply();
  open->Append("d");  // after the changes were taken: the next change
  files.Replace("M1.txt", "3d6\n", FileMode::kText);
  apply();
  files.Remove("M1.txt");
  open->Append("e");
  apply();
  EXPECT_EQ(files.contents(), copy);
  EXPECT_EQ("abcde", copy["log"]);
  EXPECT_EQ(0u, copy.count("M1.txt"));
}

}  // namespace
}  // namespace nuruka
