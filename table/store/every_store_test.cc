// The stores' shared behaviour, run on every store: SQLite in memory,
// SQLite in a file and PostgreSQL (StoreTest); what an earlier version of
// the tables becomes when opened (UpgradeTest); and what a store on disk
// keeps when a write fails late (DiskStoreTest).  What only one dialect
// does is in sqlite_store_test.cc and pg_store_test.cc.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "table/store/event_chain.h"
#include "table/store/pg_store.h"
#include "table/store/sqlite_store.h"
#include "testing/postgres_server.h"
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

SeedRow Seed(uint8_t n, std::size_t from_line) {
  SeedRow seed;
  seed.server_seed.fill(n);
  seed.client_seed = "client " + std::to_string(n);
  seed.from_line = from_line;
  return seed;
}

// The stores that every test here runs on: each must behave exactly alike.
enum class StoreKind { kSqliteMemory, kSqliteFile, kPostgres };

const char* KindName(StoreKind kind) {
  switch (kind) {
    case StoreKind::kSqliteMemory:
      return "SqliteMemory";
    case StoreKind::kSqliteFile:
      return "SqliteFile";
    case StoreKind::kPostgres:
      return "Postgres";
  }
  return "";
}

// A database of one kind, empty at first, which stores open and tests
// reach behind the store's back (SQL run as an administrator would).
class Database {
 public:
  // Fails the test (and returns false) if the database cannot be made.
  bool Make(StoreKind kind) {
    kind_ = kind;
    if (kind == StoreKind::kSqliteMemory) {
      where_ = ":memory:";
    } else if (kind == StoreKind::kSqliteFile) {
      where_ = dir_.path() + "/table.db";
    } else {
      std::string error;
      PostgresServer* server = PostgresServer::Shared(&error);
      EXPECT_NE(nullptr, server) << error;
      if (server == nullptr) return false;
      where_ = server->CreateDatabase(&error);
      EXPECT_FALSE(where_.empty()) << error;
    }
    return !where_.empty();
  }

  std::unique_ptr<SqlStore> Open() {
    std::string error;
    std::unique_ptr<SqlStore> store;
    if (kind_ == StoreKind::kPostgres) {
      store = PgStore::Open(where_, &error);
    } else {
      store = SqliteStore::Open(where_, &error);
    }
    EXPECT_NE(nullptr, store) << error;
    return store;
  }

  // Runs `sql` (any number of statements); whether it worked.  Not for a
  // database in memory, which is its store's alone.
  bool Sql(const std::string& sql) {
    std::string error;
    if (kind_ == StoreKind::kPostgres) {
      PGconn* conn = PQconnectdb(where_.c_str());
      PGresult* r = PQexec(conn, sql.c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK &&
          PQresultStatus(r) != PGRES_TUPLES_OK) {
        error = PQerrorMessage(conn);
      }
      PQclear(r);
      PQfinish(conn);
    } else {
      sqlite3* db = nullptr;
      char* message = nullptr;
      if (sqlite3_open(where_.c_str(), &db) != SQLITE_OK ||
          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) !=
              SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db);
      }
      sqlite3_free(message);
      sqlite3_close(db);
    }
    EXPECT_EQ("", error) << sql;
    return error.empty();
  }

  // The version in the table schema_version; -1 if it cannot be read.
  int64_t Version() {
    int64_t version = -1;
    if (kind_ == StoreKind::kPostgres) {
      PGconn* conn = PQconnectdb(where_.c_str());
      PGresult* r = PQexec(conn, "SELECT version FROM schema_version");
      if (PQntuples(r) == 1) version = std::atoll(PQgetvalue(r, 0, 0));
      PQclear(r);
      PQfinish(conn);
    } else {
      sqlite3* db = nullptr;
      sqlite3_stmt* q = nullptr;
      if (sqlite3_open(where_.c_str(), &db) == SQLITE_OK &&
          sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &q,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW) {
        version = sqlite3_column_int64(q, 0);
      }
      sqlite3_finalize(q);
      sqlite3_close(db);
    }
    return version;
  }

 private:
  StoreKind kind_ = StoreKind::kSqliteMemory;
  TempDir dir_;
  std::string where_;  // the file, or the connection string
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(database_.Make(GetParam()));
    store_ = database_.Open();
    ASSERT_NE(nullptr, store_);
    // Rooms a and b, members a1 a2 of a and b1 of b, a run of a1.
    ASSERT_TRUE(store_->AddRoom(Room("a")));
    ASSERT_TRUE(store_->AddRoom(Room("b")));
    ASSERT_TRUE(store_->AddMember(Member("a1", "a")));
    ASSERT_TRUE(store_->AddMember(Member("a2", "a")));
    ASSERT_TRUE(store_->AddMember(Member("b1", "b")));
    run_ = store_->AddRun(RunOf("a1"));
    ASSERT_NE(0, run_) << LastError();
  }

  int64_t Append(const EventRow& event, const Change& change = Change()) {
    return AppendTo(*store_, event, change);
  }
  std::string LastError() { return store_->last_error(); }

  Database database_;
  std::unique_ptr<SqlStore> store_;
  int64_t run_ = 0;
};

INSTANTIATE_TEST_SUITE_P(
    EveryStore, StoreTest,
    ::testing::Values(StoreKind::kSqliteMemory, StoreKind::kSqliteFile,
                      StoreKind::kPostgres),
    [](const ::testing::TestParamInfo<StoreKind>& param) {
      return std::string(KindName(param.param));
    });

TEST_P(StoreTest, SeqCountsUpPerRoomWithoutGaps) {
  EXPECT_EQ(1, Append(Line("a", "a1", "1")));
  EXPECT_EQ(1, Append(Line("b", "b1", "1")));
  EXPECT_EQ(2, Append(Line("a", "a2", "2")));
  // A refused event takes no seq.
  EXPECT_EQ(0, Append(Line("a", "b1", "not a member of a")));
  EXPECT_EQ(3, Append(Line("a", "a1", "3")));
  EXPECT_EQ(2, Append(Line("b", "b1", "2")));
  EXPECT_EQ((std::vector<int64_t>{1, 2, 3}),
            Seqs(store_->EventsAfter("a", 0, 100)));
  EXPECT_EQ((std::vector<int64_t>{1, 2}),
            Seqs(store_->EventsAfter("b", 0, 100)));
}

// A run's lease passes between processes only when its holder lets it go,
// when it expires, or by force; each change of hands is a new epoch.
TEST_P(StoreTest, LeaseChangesHandsOnlyWhenLetGoExpiredOrForced) {
  using Take = TableStore::LeaseTake;
  constexpr int64_t kLong = 60000;
  struct Step {
    const char* what;
    std::function<Take(RunLease*)> call;
    Take take;
    RunLease lease;
  };
  const std::vector<Step> steps = {
      {"a new lease", [&](RunLease* l) {
         return store_->TakeLease("a", "a1", "p", kLong, false, l);
       }, Take::kTaken, {"p", 1}},
      {"renewed by its holder", [&](RunLease* l) {
         return store_->TakeLease("a", "a1", "p", kLong, false, l);
       }, Take::kHeld, {"p", 1}},
      {"asked for while held", [&](RunLease* l) {
         return store_->TakeLease("a", "a1", "q", kLong, false, l);
       }, Take::kBusy, {"p", 1}},
      {"forced", [&](RunLease* l) {
         return store_->TakeLease("a", "a1", "q", kLong, true, l);
       }, Take::kTaken, {"q", 2}},
      {"let go, taken back", [&](RunLease* l) {
         EXPECT_TRUE(store_->ReleaseLease("a1", "p"));  // not p's: no effect
         EXPECT_TRUE(store_->ReleaseLease("a1", "q"));
         return store_->TakeLease("a", "a1", "p", 1, false, l);
       }, Take::kTaken, {"p", 3}},
      {"expired", [&](RunLease* l) {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         return store_->TakeLease("a", "a1", "q", kLong, false, l);
       }, Take::kTaken, {"q", 4}},
      {"kept alive by renewing", [&](RunLease* l) {
         EXPECT_TRUE(store_->RenewLeases("q", kLong));
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         return store_->TakeLease("a", "a1", "p", kLong, false, l);
       }, Take::kBusy, {"q", 4}},
      {"another member's is its own", [&](RunLease* l) {
         return store_->TakeLease("a", "a2", "p", kLong, false, l);
       }, Take::kTaken, {"p", 1}},
  };
  for (const Step& step : steps) {
    RunLease lease;
    EXPECT_EQ(step.take, step.call(&lease)) << step.what;
    EXPECT_EQ(step.lease.holder, lease.holder) << step.what;
    EXPECT_EQ(step.lease.epoch, lease.epoch) << step.what;
    // What the store holds is what it answered.
    const RunLease stored = store_->LeaseOf(&step == &steps.back() ? "a2" : "a1");
    EXPECT_TRUE(stored == lease) << step.what << ": " << stored.holder;
  }
  ASSERT_TRUE(store_->ReleaseLease("a2", "p"));
  EXPECT_EQ("", store_->LeaseOf("a2").holder);
  EXPECT_EQ("", store_->LeaseOf("nobody").holder);
}

// An event of a run is written only under the run's lease as it stands: a
// process whose lease was taken writes nothing more.
TEST_P(StoreTest, AppendUnderALeaseGoneElsewhereCommitsNothing) {
  RunLease mine;
  ASSERT_EQ(TableStore::LeaseTake::kTaken,
            store_->TakeLease("a", "a1", "p", 60000, false, &mine));
  Change change;
  change.run_id = run_;
  change.fed_line = "2d6\n";
  change.lease = mine;
  ASSERT_EQ(1, Append(Line("a", "a1", "2d6"), change)) << LastError();
  RunLease theirs;
  ASSERT_EQ(TableStore::LeaseTake::kTaken,
            store_->TakeLease("a", "a1", "q", 60000, true, &theirs));
  EXPECT_EQ(0, Append(Line("a", "a1", "1d6"), change));
  EXPECT_NE(std::string::npos, LastError().find("lease")) << LastError();
  EXPECT_EQ((std::vector<std::string>{"2d6\n"}),
            store_->LatestRun("a1")->lines);
  change.lease = theirs;
  EXPECT_EQ(2, Append(Line("a", "a1", "1d6"), change)) << LastError();
}

TEST_P(StoreTest, EventsAfterKeepsOrderAndLimit) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(0, Append(Line("a", "a1", "x")));
  ASSERT_NE(0, Append(Line("b", "b1", "x")));
  static const struct {
    int64_t after;
    int limit;
    std::vector<int64_t> seqs;
  } kCases[] = {
      {0, 2, {1, 2}}, {2, 100, {3, 4, 5}}, {4, 1, {5}},
      {5, 10, {}},    {0, 0, {}},          {-1, 3, {1, 2, 3}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.seqs, Seqs(store_->EventsAfter("a", c.after, c.limit)))
        << "after " << c.after << " limit " << c.limit;
  }
  EXPECT_TRUE(store_->EventsAfter("nowhere", 0, 10).empty());
}

TEST_P(StoreTest, EventComesBackAsAppended) {
  EventRow event = Line("a", "a1", "2d6+3");
  event.secret = true;
  event.output_cut = true;
  event.text = "text";
  event.ref = 7;
  event.kind = EventRow::Kind::kRunStart;
  event.seq = 99;  // set by the store, not the caller
  ASSERT_EQ(1, Append(event));
  event.seq = 1;
  std::vector<EventRow> events = store_->EventsAfter("a", 0, 10);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(Dump(event), Dump(events[0]));
}

TEST_P(StoreTest, AppendAppliesItsWholeChange) {
  Change first;
  first.files = {{"log.txt", FileChange::Replaced("one")},
                 {"Locked.dat", FileChange::Replaced("L")},
                 {"M1.txt", FileChange::Replaced("m")}};
  first.run_id = run_;
  first.fed_line = "2d6\n";
  ASSERT_EQ(1, Append(Line("a", "a1", "2d6"), first));
  Change second;
  // Locked.dat stays as it was.
  second.files = {{"log.txt", FileChange::Appended(" two")},
                  {"M1.txt", FileChange::Removed()}};
  second.run_id = run_;
  second.fed_line = "e\n";
  second.run_ended = true;
  ASSERT_EQ(2, Append(Line("a", "a1", "e"), second));
  EXPECT_EQ((std::map<std::string, std::string>{{"Locked.dat", "L"},
                                                {"log.txt", "one two"}}),
            store_->Files("a1"));
  EXPECT_TRUE(store_->Files("a2").empty());
  std::optional<RunRow> run = store_->LatestRun("a1");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ((std::vector<std::string>{"2d6\n", "e\n"}), run->lines);
  EXPECT_TRUE(run->ended);
  // A file written anew drops every part it was appended in.
  Change third;
  third.files = {{"log.txt", FileChange::Replaced("new")},
                 {"empty.txt", FileChange::Replaced("")}};
  ASSERT_EQ(3, Append(Line("a", "a1", "x"), third));
  EXPECT_EQ((std::map<std::string, std::string>{
                {"Locked.dat", "L"}, {"empty.txt", ""}, {"log.txt", "new"}}),
            store_->Files("a1"));

  EventRow remove;
  remove.room = "a";
  remove.kind = EventRow::Kind::kRemove;
  remove.member = "a2";
  Change removal;
  removal.remove_member = true;
  ASSERT_EQ(4, Append(remove, removal));
  std::vector<MemberRow> members = store_->Members("a");
  ASSERT_EQ(2u, members.size());
  EXPECT_FALSE(members[0].removed);
  EXPECT_TRUE(members[1].removed);

  EventRow close;
  close.room = "a";
  close.kind = EventRow::Kind::kClose;
  Change closing;
  closing.close_room = true;
  ASSERT_EQ(5, Append(close, closing));
  EXPECT_TRUE(store_->FindRoom("a")->closed);
  EXPECT_FALSE(store_->FindRoom("b")->closed);
}

// What the room service checked before calling is checked again inside the
// transaction; a refusal commits nothing at all.
TEST_P(StoreTest, RefusedAppendCommitsNothing) {
  int64_t ended_run = store_->AddRun(RunOf("a2"));
  ASSERT_NE(0, ended_run);
  Change end;
  end.run_id = ended_run;
  end.run_ended = true;
  ASSERT_EQ(1, Append(Line("a", "a2", "e"), end));
  ASSERT_TRUE(store_->AddRoom(Room("shut")));
  ASSERT_TRUE(store_->AddMember(Member("s1", "shut")));
  EventRow close;
  close.room = "shut";
  close.kind = EventRow::Kind::kClose;
  Change closing;
  closing.close_room = true;
  ASSERT_EQ(1, Append(close, closing));
  ASSERT_TRUE(store_->AddMember(Member("gone", "a")));
  EventRow remove = Line("a", "gone", "");
  remove.kind = EventRow::Kind::kRemove;
  Change removal;
  removal.remove_member = true;
  ASSERT_EQ(2, Append(remove, removal));

  const struct {
    const char* what;
    EventRow event;
    int64_t run_id;
  } kCases[] = {
      {"unknown room", Line("nowhere", "a1", "x"), run_},
      {"closed room", Line("shut", "s1", "x"), 0},
      {"member of another room", Line("a", "b1", "x"), 0},
      {"unknown member", Line("a", "zz", "x"), 0},
      {"removed member", Line("a", "gone", "x"), 0},
      {"run of another member", Line("a", "a1", "x"), ended_run},
      {"ended run", Line("a", "a2", "x"), ended_run},
      {"unknown run", Line("a", "a1", "x"), 12345},
      {"files of the game master", Line("a", "", "x"), 0},
  };
  for (const auto& c : kCases) {
    Change change;
    change.files = {{"log.txt", FileChange::Replaced("written")}};
    change.run_id = c.run_id;
    change.fed_line = c.run_id != 0 ? "x\n" : "";
    EXPECT_EQ(0, Append(c.event, change)) << c.what;
    EXPECT_FALSE(LastError().empty()) << c.what;
  }
  EXPECT_EQ(2u, store_->EventsAfter("a", 0, 100).size());
  EXPECT_TRUE(store_->EventsAfter("nowhere", 0, 100).empty());
  EXPECT_TRUE(store_->Files("a1").empty());
  EXPECT_TRUE(store_->Files("a2").empty());
  EXPECT_TRUE(store_->LatestRun("a1")->lines.empty());
  // The game master may still reveal a removed member's secret line.
  EventRow reveal = Line("a", "gone", "secret");
  reveal.kind = EventRow::Kind::kReveal;
  reveal.ref = 1;
  EXPECT_EQ(3, Append(reveal)) << LastError();
  EXPECT_EQ(4, Append(Line("a", "a1", "next")));

  // The other writers refuse what is not there, or not open, or taken.
  EXPECT_FALSE(store_->AddMember(Member("s2", "shut")));
  EXPECT_FALSE(store_->AddMember(Member("n1", "nowhere")));
  EXPECT_FALSE(store_->AddMember(Member("a1", "b")));
  EXPECT_FALSE(store_->AddRoom(Room("a")));
  EXPECT_EQ(0, store_->AddRun(RunOf("gone")));
  EXPECT_EQ(0, store_->AddRun(RunOf("zz")));
  EXPECT_EQ(3, store_->CountRooms());
  EXPECT_EQ(3u, store_->Members("a").size());
}

TEST_P(StoreTest, LatestRunHasItsLinesAndFilesInOrder) {
  EXPECT_FALSE(store_->LatestRun("a2").has_value());
  RunRow second = RunOf("a1");
  second.seeds = {Seed(17, 0), Seed(18, 1)};
  second.seeds[0].commit_seq = 5;
  second.seeds[0].reveal_seq = 9;
  second.play_log = "20260102030405.txt";
  second.start_output = "banner\n";
  second.files_at_start = {{"Locked.dat", "L"}, {"memo.txt", "m"}};
  second.lines = {"first\n"};
  int64_t id = store_->AddRun(second);
  ASSERT_GT(id, run_);
  for (const char* line : {"2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n",
                           "9\n", "10\n", "11\n"}) {
    Change change;
    change.run_id = id;
    change.fed_line = line;
    ASSERT_NE(0, Append(Line("a", "a1", line), change)) << line;
  }
  std::optional<RunRow> run = store_->LatestRun("a1");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(id, run->id);
  EXPECT_EQ("a1", run->member);
  ASSERT_EQ(2u, run->seeds.size());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(second.seeds[i].server_seed, run->seeds[i].server_seed) << i;
    EXPECT_EQ(second.seeds[i].client_seed, run->seeds[i].client_seed) << i;
    EXPECT_EQ(second.seeds[i].from_line, run->seeds[i].from_line) << i;
    EXPECT_EQ(second.seeds[i].commit_seq, run->seeds[i].commit_seq) << i;
    EXPECT_EQ(second.seeds[i].reveal_seq, run->seeds[i].reveal_seq) << i;
  }
  EXPECT_EQ(second.play_log, run->play_log);
  EXPECT_EQ(second.start_output, run->start_output);
  EXPECT_EQ(second.start_time, run->start_time);
  EXPECT_FALSE(run->ended);
  EXPECT_EQ(second.files_at_start, run->files_at_start);
  // In the order fed: "10\n" after "9\n", whatever a sort by bytes says.
  EXPECT_EQ(
      (std::vector<std::string>{"first\n", "2\n", "3\n", "4\n", "5\n", "6\n",
                                "7\n", "8\n", "9\n", "10\n", "11\n"}),
      run->lines);
}

// A log appended to line by line reads back whole, also past the point
// where its parts are joined into one.
TEST_P(StoreTest, LogAppendedManyTimesReadsBackWhole) {
  std::string want;
  for (int i = 0; i < 600; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    want += line;
    Change change;
    change.files = {{"log.txt", FileChange::Appended(line)}};
    ASSERT_NE(0, Append(Line("a", "a1", line), change)) << i;
    if (i == 0 || i == 255 || i == 256 || i == 599) {
      EXPECT_EQ(want, store_->Files("a1").at("log.txt")) << i;
    }
  }
}

// Lines and files are CP932 bytes and may hold anything; names are
// whatever a player typed.  All come back byte for byte, and none is read
// as SQL.
TEST_P(StoreTest, BytesAndTextsRoundTripExactly) {
  const std::string kBytes[] = {
      std::string("a\0b", 3),
      "\xff\xfe\x80",
      "\x82\xa0\x5c\n",  // "あ\" in CP932: a trail byte that is a backslash
      "",
      std::string(100000, '\0'),
  };
  int n = 0;
  for (const std::string& bytes : kBytes) {
    std::string name = "file" + bytes.substr(0, 8);
    RunRow run = RunOf("a1");
    run.files_at_start = {{name, bytes}};
    run.lines = {bytes};
    int64_t id = store_->AddRun(run);
    ASSERT_NE(0, id) << n;
    Change change;
    change.files = {{name, FileChange::Replaced(bytes)}};
    change.run_id = id;
    change.fed_line = bytes;  // an empty one feeds nothing
    ASSERT_NE(0, Append(Line("a", "a1", bytes), change)) << n;
    std::optional<RunRow> back = store_->LatestRun("a1");
    ASSERT_TRUE(back.has_value()) << n;
    std::vector<std::string> lines = {bytes};
    if (!bytes.empty()) lines.push_back(bytes);
    EXPECT_EQ(lines, back->lines) << n;
    EXPECT_EQ(run.files_at_start, back->files_at_start) << n;
    EXPECT_EQ(bytes, store_->Files("a1").at(name)) << n;
    EXPECT_EQ(bytes, store_->EventsAfter("a", 0, 100).back().line) << n;
    ++n;
  }

  const char* const kNames[] = {
      "Robert'); DROP TABLE rooms;--",
      "\"quoted\" and 'single' and `back`",
      "?1 :name @x $y %s %n",
      "\xe3\x81\xac\xe3\x82\x8b\xe3\x81\x8b",  // "ぬるか" in UTF-8
      "",
  };
  for (const char* name : kNames) {
    RoomRow room = Room(std::string("r") + std::to_string(n++));
    room.name = name;
    ASSERT_TRUE(store_->AddRoom(room)) << name;
    MemberRow member = Member(room.id + "m", room.id);
    member.name = name;
    ASSERT_TRUE(store_->AddMember(member)) << name;
    EXPECT_EQ(Dump(room), Dump(*store_->FindRoom(room.id))) << name;
    EXPECT_EQ(Dump(member), Dump(store_->Members(room.id).at(0))) << name;
  }
  EXPECT_EQ(2 + 5, store_->CountRooms());
}

// A step that fails late in an Append, here the last one (closing the
// room, made to fail by a trigger, as a full disk would), takes back every
// step before it, and the database's own words reach last_error().
class DiskStoreTest : public ::testing::TestWithParam<StoreKind> {};

INSTANTIATE_TEST_SUITE_P(
    StoresOnDisk, DiskStoreTest,
    ::testing::Values(StoreKind::kSqliteFile, StoreKind::kPostgres),
    [](const ::testing::TestParamInfo<StoreKind>& param) {
      return std::string(KindName(param.param));
    });

TEST_P(DiskStoreTest, FailureLateInAppendRollsBackEveryStep) {
  Database database;
  ASSERT_TRUE(database.Make(GetParam()));
  int64_t run = 0;
  {
    std::unique_ptr<SqlStore> store = database.Open();
    ASSERT_NE(nullptr, store);
    ASSERT_TRUE(store->AddRoom(Room("a")));
    ASSERT_TRUE(store->AddMember(Member("a1", "a")));
    run = store->AddRun(RunOf("a1"));
    ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "1")));
  }
  ASSERT_TRUE(database.Sql(
      GetParam() == StoreKind::kPostgres
          ? "CREATE FUNCTION no_close() RETURNS trigger AS $$ BEGIN"
            " RAISE EXCEPTION 'disk on fire'; END $$ LANGUAGE plpgsql;"
            "CREATE TRIGGER no_close BEFORE UPDATE OF closed ON rooms"
            " FOR EACH ROW EXECUTE FUNCTION no_close()"
          : "CREATE TRIGGER no_close BEFORE UPDATE OF closed ON rooms"
            " BEGIN SELECT RAISE(ABORT, 'disk on fire'); END"));
  std::unique_ptr<SqlStore> store = database.Open();
  ASSERT_NE(nullptr, store);
  Change change;
  change.files = {{"log.txt", FileChange::Appended("lost")}};
  change.run_id = run;
  change.fed_line = "e\n";
  change.run_ended = true;
  change.close_room = true;
  EXPECT_EQ(0, AppendTo(*store, Line("a", "a1", "e"), change));
  EXPECT_NE(std::string::npos, store->last_error().find("disk on fire"))
      << store->last_error();
  EXPECT_EQ(1u, store->EventsAfter("a", 0, 10).size());
  EXPECT_TRUE(store->Files("a1").empty());
  EXPECT_TRUE(store->LatestRun("a1")->lines.empty());
  EXPECT_FALSE(store->LatestRun("a1")->ended);
  EXPECT_FALSE(store->FindRoom("a")->closed);
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "2")));
}

// A database of an earlier version opens, and is upgraded once, in place:
// its rooms, members, events (chained, if they were not), runs (ended, if
// they come from before fair dice) and files are kept, and it goes on in
// this version.  Each database holds room a, its member a1, a's first
// event, a run of a1 that was fed "2d6\n", and a1's files log.txt and an
// empty Locked.dat.
struct Upgrade {
  StoreKind kind;
  int from;
};

// The tables of version 1, as its store created them, with the rows above;
// version 2 had the files in parts (file_parts) instead.
const char kVersion1[] =
    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
    "CREATE TABLE rooms (id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL, gm_token_hash TEXT NOT NULL,"
    " invite_token_hash TEXT NOT NULL,"
    " closed INTEGER NOT NULL DEFAULT 0,"
    " created INTEGER NOT NULL);"
    "CREATE TABLE members (id TEXT PRIMARY KEY NOT NULL,"
    " room TEXT NOT NULL REFERENCES rooms(id), name TEXT NOT NULL,"
    " token_hash TEXT NOT NULL, removed INTEGER NOT NULL DEFAULT 0,"
    " joined INTEGER NOT NULL);"
    "CREATE INDEX members_of_room ON members(room);"
    "CREATE TABLE events (room TEXT NOT NULL REFERENCES rooms(id),"
    " seq INTEGER NOT NULL CHECK (seq > 0), kind TEXT NOT NULL"
    " CHECK (kind IN ('join', 'line', 'reveal', 'remove', 'close',"
    " 'run_start')), member TEXT NOT NULL,"
    " secret INTEGER NOT NULL, line TEXT NOT NULL,"
    " output TEXT NOT NULL, output_cut INTEGER NOT NULL,"
    " text TEXT NOT NULL, ref INTEGER NOT NULL,"
    " time INTEGER NOT NULL, PRIMARY KEY (room, seq));"
    "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " member TEXT NOT NULL REFERENCES members(id),"
    " seed INTEGER NOT NULL, start_time INTEGER NOT NULL,"
    " ended INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX runs_of_member ON runs(member, id);"
    "CREATE TABLE run_lines (run INTEGER NOT NULL"
    " REFERENCES runs(id), n INTEGER NOT NULL,"
    " bytes BLOB NOT NULL, PRIMARY KEY (run, n));"
    "CREATE TABLE run_files_at_start (run INTEGER NOT NULL"
    " REFERENCES runs(id), name BLOB NOT NULL,"
    " bytes BLOB NOT NULL, PRIMARY KEY (run, name));"
    "INSERT INTO rooms VALUES ('a', 'room a', 'g', 'i', 0, 5);"
    "INSERT INTO members VALUES ('a1', 'a', 'al', 't', 0, 6);"
    "INSERT INTO events VALUES ('a', 1, 'join', 'a1', 0, '', '',"
    " 0, 'al', 0, 6);"
    "INSERT INTO runs VALUES (1, 'a1', 99, 7, 0);"
    "INSERT INTO run_lines VALUES (1, 1, X'3264360A');";
const char kFilesOfVersion1[] =
    "CREATE TABLE files (member TEXT NOT NULL"
    " REFERENCES members(id), name BLOB NOT NULL,"
    " bytes BLOB NOT NULL, PRIMARY KEY (member, name));"
    "INSERT INTO files VALUES ('a1', X'6C6F672E747874', X'3264360A82A0');"
    "INSERT INTO files VALUES ('a1', X'4C6F636B65642E646174', X'');"
    "INSERT INTO schema_version VALUES (1);";
const char kFilesOfVersion2[] =
    "CREATE TABLE file_parts (member TEXT NOT NULL"
    " REFERENCES members(id), name BLOB NOT NULL, part INTEGER NOT NULL,"
    " bytes BLOB NOT NULL, PRIMARY KEY (member, name, part));"
    "INSERT INTO file_parts VALUES ('a1', X'6C6F672E747874', 1, X'3264360A');"
    "INSERT INTO file_parts VALUES ('a1', X'6C6F672E747874', 2, X'82A0');"
    "INSERT INTO file_parts VALUES ('a1', X'4C6F636B65642E646174', 1, X'');"
    "INSERT INTO schema_version VALUES (2);";

class UpgradeTest : public ::testing::TestWithParam<Upgrade> {
 protected:
  // The database of GetParam().from, with the rows above.
  void MakeOld() {
    const Upgrade& u = GetParam();
    ASSERT_TRUE(database_.Make(u.kind));
    if (u.from == 1 || u.from == 2) {
      ASSERT_TRUE(database_.Sql(std::string(kVersion1) +
                                (u.from == 1 ? kFilesOfVersion1
                                             : kFilesOfVersion2)));
      return;
    }
    // Version 3 was this version without run leases, salts, files
    // digests and seeds of one line.
    ASSERT_EQ(3, u.from);
    {
      std::unique_ptr<SqlStore> store = database_.Open();
      ASSERT_NE(nullptr, store);
      ASSERT_TRUE(store->AddRoom(Room("a")));
      ASSERT_TRUE(store->AddMember(Member("a1", "a")));
      Change change;
      change.run_id = store->AddRun(RunOf("a1"));
      change.fed_line = "2d6\n";
      change.files = {{"log.txt", FileChange::Appended("2d6\n\x82\xa0")},
                      {"Locked.dat", FileChange::Replaced("")}};
      ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "2d6"), change));
    }
    ASSERT_TRUE(database_.Sql(
        "DROP TABLE run_leases; ALTER TABLE events DROP COLUMN salt;"
        " ALTER TABLE events DROP COLUMN files;"
        " ALTER TABLE run_seeds DROP COLUMN one_line;"
        " UPDATE schema_version SET version = 3"));
  }

  Database database_;
};

INSTANTIATE_TEST_SUITE_P(
    EveryStore, UpgradeTest,
    ::testing::Values(Upgrade{StoreKind::kSqliteFile, 1},
                      Upgrade{StoreKind::kSqliteFile, 2},
                      Upgrade{StoreKind::kSqliteFile, 3},
                      Upgrade{StoreKind::kPostgres, 3}),
    [](const ::testing::TestParamInfo<Upgrade>& param) {
      return std::string(KindName(param.param.kind)) + "From" +
             std::to_string(param.param.from);
    });

TEST_P(UpgradeTest, OpensUpgradedOnceAndGoesOn) {
  MakeOld();
  const bool before_fair_dice = GetParam().from < 3;
  std::unique_ptr<SqlStore> store = database_.Open();
  ASSERT_NE(nullptr, store);
  EXPECT_EQ("room a", store->FindRoom("a")->name);
  ASSERT_EQ(1u, store->Members("a").size());
  EXPECT_EQ("a1", store->Members("a")[0].id);
  const std::vector<EventRow> events = store->EventsAfter("a", 0, 10);
  ASSERT_EQ((std::vector<int64_t>{1}), Seqs(events));
  EventRow linked = events[0];
  LinkEvent(&linked, fair::kChainStart);
  EXPECT_EQ(fair::Hex(linked.hash), fair::Hex(events[0].hash));
  const std::optional<RunRow> run = store->LatestRun("a1");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(std::vector<std::string>{"2d6\n"}, run->lines);
  // Runs seeded before fair dice end: the next line starts a fair run on
  // the same files.
  EXPECT_EQ(before_fair_dice, run->ended);
  EXPECT_EQ((std::map<std::string, std::string>{{"Locked.dat", ""},
                                                {"log.txt", "2d6\n\x82\xa0"}}),
            store->Files("a1"));
  RunLease lease;
  EXPECT_EQ(TableStore::LeaseTake::kTaken,
            store->TakeLease("a", "a1", "p", 1000, false, &lease))
      << store->last_error();

  Change change;
  change.files = {{"log.txt", FileChange::Appended("1d6\n")}};
  change.run_id = run->id;
  change.fed_line = "1d6\n";
  EventRow next = Line("a", "a1", "1d6");
  if (before_fair_dice) {
    EXPECT_EQ(0, AppendTo(*store, next, change));
    change.run_id = 0;
    change.fed_line.clear();
  }
  EXPECT_EQ(2, store->Append(&next, change)) << store->last_error();
  EXPECT_EQ(fair::Hex(events[0].hash), fair::Hex(next.prev));
  EXPECT_EQ("2d6\n\x82\xa0" "1d6\n", store->Files("a1").at("log.txt"));
  store.reset();

  EXPECT_EQ(SqlStore::kSchemaVersion, database_.Version());
  store = database_.Open();
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(2u, store->EventsAfter("a", 0, 10).size());
}

}  // namespace
}  // namespace nuruka
