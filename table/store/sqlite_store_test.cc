// What only SqliteStore does: its file (kept whole across a reopening,
// its owner's alone), its lock (one server per file, online backups
// still read), what it refuses to open, and batches on disk.  The
// behaviour every store shares is tested by every_store_test.cc.
#include "table/store/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/table_rows.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

using Change = TableStore::Change;
using table_rows::AppendTo;
using table_rows::Dump;
using table_rows::Line;
using table_rows::Member;
using table_rows::Room;
using table_rows::RunOf;
using table_rows::Seqs;

std::unique_ptr<SqliteStore> OpenOrDie(const std::string& path) {
  std::string error;
  std::unique_ptr<SqliteStore> store = SqliteStore::Open(path, &error);
  EXPECT_NE(nullptr, store) << path << ": " << error;
  return store;
}

TEST(SqliteStoreFileTest, ReopenedStoreHasEverything) {
  TempDir dir;
  std::string path = dir.path() + "/table.db";
  std::vector<std::string> before;
  {
    std::unique_ptr<SqliteStore> store = OpenOrDie(path);
    ASSERT_NE(nullptr, store);
    ASSERT_TRUE(store->AddRoom(Room("a")));
    ASSERT_TRUE(store->AddMember(Member("a1", "a")));
    RunRow run = RunOf("a1");
    run.files_at_start = {{"Locked.dat", "L"}};
    int64_t id = store->AddRun(run);
    ASSERT_NE(0, id);
    Change change;
    change.files = {{"log.txt", FileChange::Appended("\x82\xa0")}};  // "あ"
    change.run_id = id;
    change.fed_line = "2d6\n";
    ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "2d6"), change));
    for (const EventRow& e : store->EventsAfter("a", 0, 10)) {
      before.push_back(Dump(e));
    }
  }
  std::unique_ptr<SqliteStore> store = OpenOrDie(path);
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1u, store->AllRooms().size());
  EXPECT_EQ(Dump(Room("a")), Dump(store->AllRooms()[0]));
  ASSERT_EQ(1u, store->Members("a").size());
  EXPECT_EQ(Dump(Member("a1", "a")), Dump(store->Members("a")[0]));
  std::vector<std::string> after;
  for (const EventRow& e : store->EventsAfter("a", 0, 10)) {
    after.push_back(Dump(e));
  }
  EXPECT_EQ(before, after);
  std::optional<RunRow> run = store->LatestRun("a1");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(std::vector<std::string>{"2d6\n"}, run->lines);
  EXPECT_EQ("L", run->files_at_start.at("Locked.dat"));
  EXPECT_EQ("\x82\xa0", store->Files("a1").at("log.txt"));
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "next"), {}));

  // The database and its log are the owner's alone.
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// One server per file; but a reader, such as SQLite's online backup, may
// copy the database while the server has it open and writes.
TEST(SqliteStoreFileTest, OneServerPerFileYetOnlineBackupsRead) {
  TempDir dir;
  const std::string path = dir.path() + "/table.db";
  std::unique_ptr<SqliteStore> store = OpenOrDie(path);
  ASSERT_NE(nullptr, store);
  std::string error;
  EXPECT_EQ(nullptr, SqliteStore::Open(path, &error));
  EXPECT_NE(std::string::npos, error.find("another nuruka-table")) << error;

  ASSERT_TRUE(store->AddRoom(Room("a")));
  ASSERT_TRUE(store->AddMember(Member("a1", "a")));
  ASSERT_NE(0, AppendTo(*store, Line("a", "a1", "2d6")));
  const std::string copy = dir.path() + "/backup.db";
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &from,
                                       SQLITE_OPEN_READONLY, nullptr));
  ASSERT_EQ(SQLITE_OK, sqlite3_open(copy.c_str(), &to));
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  ASSERT_NE(nullptr, backup) << sqlite3_errmsg(to);
  EXPECT_EQ(SQLITE_OK, sqlite3_backup_step(backup, 1));
  // The server writes in the middle of the copy; the copy starts again
  // and ends whole.
  ASSERT_NE(0, AppendTo(*store, Line("a", "a1", "3d6")));
  EXPECT_EQ(SQLITE_DONE, sqlite3_backup_step(backup, -1));
  EXPECT_EQ(SQLITE_OK, sqlite3_backup_finish(backup));
  sqlite3_close(to);
  sqlite3_close(from);

  store.reset();
  std::unique_ptr<SqliteStore> restored = OpenOrDie(copy);
  ASSERT_NE(nullptr, restored);
  EXPECT_EQ((std::vector<int64_t>{1, 2}),
            Seqs(restored->EventsAfter("a", 0, 10)));
  // The first server gone, another may open the file.
  EXPECT_NE(nullptr, OpenOrDie(path));
}

TEST(SqliteStoreFileTest, OpenRefusesWhatIsNotItsDatabase) {
  TempDir dir;
  auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  auto sql = [](const std::string& path, const char* statements) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, statements, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* error;
  } kCases[] = {
      {"no directory", [](const std::string&) {}, "No such file or directory"},
      {"text file",
       [&](const std::string& p) { write(p, std::string(4096, 'x')); },
       "not a database"},
      {"another program's database",
       [&](const std::string& p) { sql(p, "CREATE TABLE t (x)"); },
       "not a nuruka-table database"},
      {"a later version",
       [&](const std::string& p) {
         sql(p,
             "CREATE TABLE schema_version (version INTEGER);"
             "INSERT INTO schema_version VALUES (6)");
       },
       "version 6"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    std::string path = dir.path() + "/" + std::to_string(n++) + ".db";
    if (n == 1) path = dir.path() + "/none/table.db";
    c.make(path);
    std::string error;
    EXPECT_EQ(nullptr, SqliteStore::Open(path, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.error))
        << c.what << ": " << error;
    EXPECT_NE(std::string::npos, error.find(path)) << c.what << ": " << error;
  }
}

// A batch is one transaction: what a refused call did is taken back alone,
// the rest is committed together and is there after reopening; a batch
// rolled back leaves nothing.
TEST(SqliteStoreFileTest, BatchCommitsTogether) {
  TempDir dir;
  std::string path = dir.path() + "/table.db";
  {
    std::unique_ptr<SqliteStore> store = OpenOrDie(path);
    ASSERT_NE(nullptr, store);
    ASSERT_TRUE(store->Begin());
    EXPECT_FALSE(store->Begin()) << "batches do not nest";
    ASSERT_TRUE(store->AddRoom(Room("a")));
    ASSERT_TRUE(store->AddRoom(Room("b")));
    ASSERT_TRUE(store->AddMember(Member("a1", "a")));
    ASSERT_TRUE(store->AddMember(Member("b1", "b")));
    int64_t run = store->AddRun(RunOf("a1"));
    ASSERT_NE(0, run);
    Change change;
    change.files = {{"log.txt", FileChange::Appended("2d6\n")}};
    change.run_id = run;
    change.fed_line = "2d6\n";
    EXPECT_EQ(1, AppendTo(*store, Line("a", "a1", "2d6"), change));
    // Refused after its first steps: the event and file are taken back.
    Change wrong = change;
    wrong.run_id = run + 1;
    EXPECT_EQ(0, AppendTo(*store, Line("a", "a1", "wrong"), wrong));
    EXPECT_EQ(1, AppendTo(*store, Line("b", "b1", "3d6"), {}));
    EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "1d6"), {}));
    // Reads inside the batch see its writes.
    EXPECT_EQ(2u, store->EventsAfter("a", 0, 10).size());
    EXPECT_EQ(1u, store->LatestRun("a1")->lines.size());
    ASSERT_TRUE(store->Commit()) << store->last_error();
    EXPECT_FALSE(store->Commit()) << "no batch is open";

    ASSERT_TRUE(store->Begin());
    EXPECT_EQ(3, AppendTo(*store, Line("a", "a1", "lost"), {}));
    ASSERT_TRUE(store->AddRoom(Room("c")));
    store->Rollback();
    EXPECT_EQ(2, store->CountRooms());
  }
  std::unique_ptr<SqliteStore> store = OpenOrDie(path);
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(2, store->CountRooms());
  EXPECT_EQ((std::vector<int64_t>{1, 2}), Seqs(store->EventsAfter("a", 0, 10)));
  EXPECT_EQ((std::vector<int64_t>{1}), Seqs(store->EventsAfter("b", 0, 10)));
  EXPECT_EQ("2d6\n", store->Files("a1").at("log.txt"));
  EXPECT_EQ(std::vector<std::string>{"2d6\n"}, store->LatestRun("a1")->lines);
}

// A batch whose commit fails (here a trigger that fails it at COMMIT, as a
// full disk would) leaves the store as it was before the batch.
TEST(SqliteStoreFileTest, FailedBatchCommitLeavesNothing) {
  TempDir dir;
  std::string path = dir.path() + "/table.db";
  {
    std::unique_ptr<SqliteStore> store = OpenOrDie(path);
    ASSERT_NE(nullptr, store);
    ASSERT_TRUE(store->AddRoom(Room("a")));
    ASSERT_TRUE(store->AddMember(Member("a1", "a")));
    ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "1"), {}));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  // A deferred foreign key broken inside the batch fails the COMMIT only.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_exec(db,
                         "CREATE TABLE late (x TEXT REFERENCES rooms(id)"
                         " DEFERRABLE INITIALLY DEFERRED);"
                         "CREATE TRIGGER late_fail AFTER INSERT ON events"
                         " WHEN NEW.line = 'poison'"
                         " BEGIN INSERT INTO late VALUES ('nowhere'); END",
                         nullptr, nullptr, nullptr));
  sqlite3_close(db);
  std::unique_ptr<SqliteStore> store = OpenOrDie(path);
  ASSERT_NE(nullptr, store);
  ASSERT_TRUE(store->Begin());
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "2"), {}));
  EXPECT_EQ(3, AppendTo(*store, Line("a", "a1", "poison"), {}));
  EXPECT_FALSE(store->Commit());
  EXPECT_EQ((std::vector<int64_t>{1}), Seqs(store->EventsAfter("a", 0, 10)));
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "2"), {}));
}

}  // namespace
}  // namespace nuruka
