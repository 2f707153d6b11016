#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace nuruka {
namespace {

class DiskFilesTest : public ::testing::Test {
 protected:
  DiskFilesTest() : files_(dir_.path()) {}

  std::string PathOf(const std::string& name) const {
    return dir_.path() + "/" + name;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  // The names in the directory, sorted, one per line.
  std::string Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    std::string all;
    for (const std::string& name : names) all += name + "\n";
    return all;
  }

  TempDir dir_;
  DiskFiles files_;
};

TEST_F(DiskFilesTest, CreateNewNeverTakesAnExistingName) {
  EXPECT_EQ(Files::CreateResult::kCreated, files_.CreateNew("a.txt"));
  EXPECT_EQ(Files::CreateResult::kNameTaken, files_.CreateNew("a.txt"));
  EXPECT_EQ(Files::CreateResult::kFailed, files_.CreateNew("no/such.txt"));
}

TEST_F(DiskFilesTest, WritesAppendOrTruncate) {
  Write("log", "old\n");
  auto file = files_.OpenForWriting("log", FileMode::kText, false);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->Append("more\n"));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ("old\nmore\n", Read("log"));
  file = files_.OpenForWriting("log", FileMode::kBinary, true);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->Close());
  EXPECT_EQ("", Read("log"));
}

TEST_F(DiskFilesTest, FullDeviceFailsAtTheLatestOnClose) {
  std::filesystem::create_symlink("/dev/full", PathOf("full"));
  auto file = files_.OpenForWriting("full", FileMode::kBinary, false);
  ASSERT_NE(nullptr, file);
  file->Append("x");  // may still sit in a buffer
  EXPECT_FALSE(file->Close());
}

TEST_F(DiskFilesTest, OnlyRegularFilesAreOpenedForReading) {
  Write("plain", "a\nb");
  auto file = files_.OpenRegular("plain", FileMode::kText, Links::kFollow);
  ASSERT_NE(nullptr, file);
  std::string piece;
  EXPECT_TRUE(file->ReadPiece(255, &piece));
  EXPECT_EQ("a\n", piece);
  EXPECT_TRUE(file->ReadPiece(255, &piece));
  EXPECT_EQ("b", piece);
  EXPECT_FALSE(file->ReadPiece(255, &piece));
  EXPECT_FALSE(file->failed());

  // None of these may be read, and none may block.
  ASSERT_EQ(0, mkfifo(PathOf("fifo").c_str(), 0600));
  std::filesystem::create_directory(PathOf("dir"));
  std::filesystem::create_symlink("/dev/zero", PathOf("zero"));
  for (const char* name : {"fifo", "dir", "zero", "missing"}) {
    EXPECT_EQ(nullptr, files_.OpenRegular(name, FileMode::kText, Links::kFollow)) << name;
  }
}

TEST_F(DiskFilesTest, FifoWithoutReaderCannotBeOpenedForWriting) {
  ASSERT_EQ(0, mkfifo(PathOf("fifo").c_str(), 0600));
  EXPECT_EQ(nullptr, files_.OpenForWriting("fifo", FileMode::kBinary, true));
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(Files::LockResult::kFailed, files_.Lock("fifo", &lock));
}

TEST_F(DiskFilesTest, ReplaceSwapsInTheWholeNewText) {
  Write("M1.txt", "old\n");
  EXPECT_TRUE(files_.Replace("M1.txt", "new\ntext\n", FileMode::kText));
  EXPECT_EQ("new\ntext\n", Read("M1.txt"));
  EXPECT_TRUE(files_.Replace("M2.txt", "", FileMode::kText));
  EXPECT_EQ("", Read("M2.txt"));
  EXPECT_EQ("M1.txt\nM2.txt\n", Listing());
}

TEST_F(DiskFilesTest, FailedReplaceLeavesTheOldFileAndNoTemporary) {
  // A directory in the file's place: the new text is written, but cannot
  // take the place.
  std::filesystem::create_directory(PathOf("M1.txt"));
  Write("M1.txt/inside", "kept");
  EXPECT_FALSE(files_.Replace("M1.txt", "new\n", FileMode::kText));
  EXPECT_EQ("kept", Read("M1.txt/inside"));
  EXPECT_EQ("M1.txt\n", Listing());

  // A directory that takes no new file: nothing is written at all.
  DiskFiles missing(dir_.path() + "/missing");
  EXPECT_FALSE(missing.Replace("M1.txt", "new\n", FileMode::kText));
}

TEST_F(DiskFilesTest, LockIsHeldUntilReleasedAndLeavesTheFileAlone) {
  Write("Locked.dat", "records");
  std::unique_ptr<FileLock> first;
  std::unique_ptr<FileLock> second;
  ASSERT_EQ(Files::LockResult::kLocked, files_.Lock("Locked.dat", &first));
  // A lock is held by the open file, so a second one in the same process
  // stands for another run.
  EXPECT_EQ(Files::LockResult::kHeldElsewhere,
            files_.Lock("Locked.dat", &second));
  EXPECT_EQ("records", Read("Locked.dat"));
  first.reset();
  EXPECT_EQ(Files::LockResult::kLocked, files_.Lock("Locked.dat", &second));
  // A missing file is created for the lock, empty.
  EXPECT_EQ(Files::LockResult::kLocked, files_.Lock("new.dat", &first));
  EXPECT_EQ("", Read("new.dat"));
}

TEST_F(DiskFilesTest, LinksAreReadOnlyWhereAllowedAndNeverLockedOrReplaced) {
  Write("victim", "precious");
  std::filesystem::create_symlink(PathOf("victim"), PathOf("link"));
  std::filesystem::create_symlink(PathOf("nothing"), PathOf("dangling"));

  EXPECT_NE(nullptr, files_.OpenRegular("link", FileMode::kBinary,
                                        Links::kFollow));
  for (const char* name : {"link", "dangling"}) {
    EXPECT_EQ(nullptr,
              files_.OpenRegular(name, FileMode::kBinary, Links::kRefuse))
        << name;
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(Files::LockResult::kFailed, files_.Lock(name, &lock)) << name;
  }
  EXPECT_TRUE(files_.Replace("link", "new", FileMode::kBinary));
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf("link")));
  EXPECT_EQ("new", Read("link"));
  EXPECT_EQ("precious", Read("victim"));
  EXPECT_FALSE(std::filesystem::exists(PathOf("nothing")));
}

TEST_F(DiskFilesTest, LockedFileIsWrittenThroughTheLockNotByName) {
  Write("Locked.dat", "earlier run");
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(Files::LockResult::kLocked, files_.Lock("Locked.dat", &lock));
  auto file = lock->OpenForWriting(/*truncate=*/true);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->Append("first\n"));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ("first\n", Read("Locked.dat"));

  // The name now goes to a new file, which another run may lock; this one
  // never touches it, and the lock stays with the file it was taken on.
  std::filesystem::rename(PathOf("Locked.dat"), PathOf("moved.dat"));
  Write("Locked.dat", "other run");
  std::unique_ptr<FileLock> other;
  EXPECT_EQ(Files::LockResult::kLocked, files_.Lock("Locked.dat", &other));
  file = lock->OpenForWriting(/*truncate=*/false);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->Append("second\n"));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ("first\nsecond\n", Read("moved.dat"));
  EXPECT_EQ("other run", Read("Locked.dat"));
  std::unique_ptr<FileLock> third;
  EXPECT_EQ(Files::LockResult::kHeldElsewhere,
            files_.Lock("moved.dat", &third));
}

}  // namespace
}  // namespace nuruka
