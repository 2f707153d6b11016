// What PgStore does beyond the behaviour every store shares (tested for
// all of them by every_store_test.cc): several connections on one
// database, a schema it did not make, batches seen from another
// connection, and connection strings kept out of logs.
#include "table/store/pg_store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "table/store/event_chain.h"
#include "testing/postgres_server.h"
#include "testing/table_rows.h"

namespace nuruka {
namespace {

using Change = TableStore::Change;
using table_rows::AppendTo;
using table_rows::Line;
using table_rows::Member;
using table_rows::Room;
using table_rows::Seqs;

// Runs `sql` on the database as an outsider would (an administrator, another
// program); whether it worked.
bool Sql(const std::string& conninfo, const char* sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  PGresult* r = PQexec(conn, sql);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK ||
                  PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  return ok;
}

class PgStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    PostgresServer* server = PostgresServer::Shared(&error);
    ASSERT_NE(nullptr, server) << error;
    conninfo_ = server->CreateDatabase(&error);
    ASSERT_FALSE(conninfo_.empty()) << error;
  }

  std::unique_ptr<PgStore> Open() {
    std::string error;
    std::unique_ptr<PgStore> store = PgStore::Open(conninfo_, &error);
    EXPECT_NE(nullptr, store) << error;
    return store;
  }

  std::string conninfo_;
};

// Two servers appending to one room at once: every event gets its own seq,
// 1 to N without a gap, and the chain runs unbroken through all of them.
TEST_F(PgStoreTest, ConcurrentAppendsToOneRoomTakeEverySeqOnce) {
  std::unique_ptr<PgStore> first = Open();
  std::unique_ptr<PgStore> second = Open();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  ASSERT_TRUE(first->AddRoom(Room("a")));
  ASSERT_TRUE(first->AddMember(Member("a1", "a")));
  ASSERT_TRUE(first->AddMember(Member("a2", "a")));
  constexpr int kEach = 60;
  auto append = [](PgStore* store, const char* member, int* failures) {
    for (int i = 0; i < kEach; ++i) {
      Change change;
      change.files = {{"log.txt", FileChange::Appended(std::string(member) +
                                                       std::to_string(i) +
                                                       "\n")}};
      if (AppendTo(*store, Line("a", member, std::to_string(i)), change) == 0) {
        ++*failures;
      }
    }
  };
  int failures_first = 0;
  int failures_second = 0;
  std::thread one(append, first.get(), "a1", &failures_first);
  std::thread two(append, second.get(), "a2", &failures_second);
  one.join();
  two.join();
  EXPECT_EQ(0, failures_first) << first->last_error();
  EXPECT_EQ(0, failures_second) << second->last_error();

  const std::vector<EventRow> events = first->EventsAfter("a", 0, 1000);
  ASSERT_EQ(static_cast<std::size_t>(2 * kEach), events.size());
  fair::Bytes32 prev = fair::kChainStart;
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(static_cast<int64_t>(i + 1), events[i].seq);
    EXPECT_EQ(fair::Hex(prev), fair::Hex(events[i].prev)) << "seq " << i + 1;
    EventRow again = events[i];
    LinkEvent(&again, prev);
    EXPECT_EQ(fair::Hex(again.hash), fair::Hex(events[i].hash))
        << "seq " << i + 1;
    prev = events[i].hash;
  }
  // Each member's log holds their own lines, in order.
  std::string want;
  for (int i = 0; i < kEach; ++i) want += "a2" + std::to_string(i) + "\n";
  EXPECT_EQ(want, first->Files("a2").at("log.txt"));
}

// The seq a store computes is checked by the key (room, seq): an event
// written behind the store's back with the next seq makes its append fail
// instead of giving two events one seq.
TEST_F(PgStoreTest, TakenSeqFailsTheAppend) {
  std::unique_ptr<PgStore> store = Open();
  ASSERT_NE(nullptr, store);
  ASSERT_TRUE(store->AddRoom(Room("a")));
  ASSERT_TRUE(store->AddMember(Member("a1", "a")));
  ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "1")));
  // A trigger that puts a row at seq 2 just before the store's own insert.
  ASSERT_TRUE(Sql(conninfo_,
                  "CREATE TABLE shadow (room text, seq bigint);"
                  "CREATE FUNCTION steal() RETURNS trigger AS $$ BEGIN"
                  " IF NEW.seq = 2 AND NOT EXISTS (SELECT 1 FROM shadow) THEN"
                  "  INSERT INTO shadow VALUES (NEW.room, NEW.seq);"
                  "  INSERT INTO events (room, seq, kind, member, secret, line,"
                  "   output, output_cut, text, ref, time) VALUES (NEW.room, 2,"
                  "   'line', '', 0, '', '', 0, '', 0, 0);"
                  " END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
                  "CREATE TRIGGER steal BEFORE INSERT ON events"
                  " FOR EACH ROW EXECUTE FUNCTION steal()"));
  EXPECT_EQ(0, AppendTo(*store, Line("a", "a1", "2")));
  EXPECT_NE(std::string::npos, store->last_error().find("duplicate key"))
      << store->last_error();
  EXPECT_EQ((std::vector<int64_t>{1}), Seqs(store->EventsAfter("a", 0, 10)));
}

// A batch is one transaction: another connection sees none of it until
// the commit, then all of it; a refused call inside is taken back alone,
// and a rolled-back batch leaves nothing.
TEST_F(PgStoreTest, BatchIsSeenWholeOrNotAtAll) {
  std::unique_ptr<PgStore> store = Open();
  std::unique_ptr<PgStore> other = Open();
  ASSERT_NE(nullptr, store);
  ASSERT_NE(nullptr, other);
  ASSERT_TRUE(store->AddRoom(Room("a")));
  ASSERT_TRUE(store->AddMember(Member("a1", "a")));
  RunRow run_row;
  run_row.member = "a1";
  const int64_t run = store->AddRun(run_row);
  ASSERT_NE(0, run);

  ASSERT_TRUE(store->Begin());
  EXPECT_FALSE(store->Begin()) << "batches do not nest";
  Change change;
  change.files = {{"log.txt", FileChange::Appended("2d6\n")}};
  change.run_id = run;
  change.fed_line = "2d6\n";
  EXPECT_EQ(1, AppendTo(*store, Line("a", "a1", "2d6"), change));
  Change wrong = change;
  wrong.run_id = run + 1;
  EXPECT_EQ(0, AppendTo(*store, Line("a", "a1", "wrong"), wrong));
  // A read that PostgreSQL refuses (a text that is not UTF-8) does not
  // abort the batch either.
  EXPECT_FALSE(store->FindRoom("\xff").has_value());
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "1d6"), {}));
  EXPECT_EQ(2u, store->EventsAfter("a", 0, 10).size());
  EXPECT_TRUE(other->EventsAfter("a", 0, 10).empty());
  ASSERT_TRUE(store->Commit()) << store->last_error();
  EXPECT_FALSE(store->Commit()) << "no batch is open";
  EXPECT_EQ((std::vector<int64_t>{1, 2}), Seqs(other->EventsAfter("a", 0, 10)));
  EXPECT_EQ("2d6\n", other->Files("a1").at("log.txt"));
  EXPECT_EQ(std::vector<std::string>{"2d6\n"}, other->LatestRun("a1")->lines);

  ASSERT_TRUE(store->Begin());
  EXPECT_EQ(3, AppendTo(*store, Line("a", "a1", "lost"), {}));
  ASSERT_TRUE(store->AddRoom(Room("c")));
  store->Rollback();
  EXPECT_EQ(1, other->CountRooms());
  EXPECT_EQ(3, AppendTo(*other, Line("a", "a1", "next"), {}));
}

// A second server on the same database finds what the first wrote; the
// tables are made once.
TEST_F(PgStoreTest, SecondStoreOnTheDatabaseSeesEverything) {
  std::unique_ptr<PgStore> store = Open();
  ASSERT_NE(nullptr, store);
  ASSERT_TRUE(store->AddRoom(Room("a")));
  ASSERT_TRUE(store->AddMember(Member("a1", "a")));
  ASSERT_EQ(1, AppendTo(*store, Line("a", "a1", "\x82\xa0")));  // "あ"
  store.reset();
  store = Open();
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1u, store->AllRooms().size());
  EXPECT_EQ("room a", store->AllRooms()[0].name);
  EXPECT_EQ("\x82\xa0", store->EventsAfter("a", 0, 10).at(0).line);
  EXPECT_EQ(2, AppendTo(*store, Line("a", "a1", "next")));
}

// A lease whose holder has died (its sign of life gone with its
// connection) is taken at once, without waiting for it to expire.
TEST_F(PgStoreTest, ADeadHoldersLeaseIsTakenAtOnce) {
  std::unique_ptr<PgStore> p = Open();
  std::unique_ptr<PgStore> q = Open();
  ASSERT_TRUE(p && q);
  p->Announce("p");
  q->Announce("q");
  ASSERT_TRUE(p->AddRoom(Room("a")));
  ASSERT_TRUE(p->AddMember(Member("a1", "a")));
  // p's sign of life, as its listener holds it.
  PGconn* life = PQconnectdb(conninfo_.c_str());
  const std::string sql =
      "SELECT pg_try_advisory_lock(" + std::to_string(PgStore::kLifeLockClass) +
      ", " + std::to_string(PgStore::LifeLockKey("p")) + ")";
  PGresult* r = PQexec(life, sql.c_str());
  ASSERT_STREQ("t", PQgetvalue(r, 0, 0)) << PQerrorMessage(life);
  PQclear(r);
  RunLease lease;
  ASSERT_EQ(TableStore::LeaseTake::kTaken,
            p->TakeLease("a", "a1", "p", 60000, false, &lease));
  EXPECT_EQ(TableStore::LeaseTake::kBusy,
            q->TakeLease("a", "a1", "q", 60000, false, &lease));
  PQfinish(life);  // p's process dies
  // Its server notices the connection's end in a moment.
  TableStore::LeaseTake took = TableStore::LeaseTake::kBusy;
  for (int i = 0; i < 100 && took == TableStore::LeaseTake::kBusy; ++i) {
    took = q->TakeLease("a", "a1", "q", 60000, false, &lease);
    if (took == TableStore::LeaseTake::kBusy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(TableStore::LeaseTake::kTaken, took);
  EXPECT_EQ("q", lease.holder);
  EXPECT_EQ(2, lease.epoch);
}

TEST_F(PgStoreTest, OpenRefusesWhatIsNotItsDatabase) {
  std::string error;
  PostgresServer* server = PostgresServer::Shared(&error);
  ASSERT_NE(nullptr, server) << error;
  const struct {
    const char* what;
    const char* sql;  // run on a new database first
    const char* error;
  } kCases[] = {
      {"another program's database", "CREATE TABLE t (x int)",
       "not a nuruka-table database"},
      {"a later version",
       "CREATE TABLE schema_version (version bigint);"
       "INSERT INTO schema_version VALUES (6)",
       "version 6"},
  };
  for (const auto& c : kCases) {
    const std::string conninfo = server->CreateDatabase(&error);
    ASSERT_FALSE(conninfo.empty()) << error;
    ASSERT_TRUE(Sql(conninfo, c.sql)) << c.what;
    EXPECT_EQ(nullptr, PgStore::Open(conninfo, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.error))
        << c.what << ": " << error;
  }
  EXPECT_EQ(nullptr, PgStore::Open(server->Conninfo("no_such_database"),
                                   &error));
  EXPECT_NE(std::string::npos, error.find("no_such_database")) << error;
}

TEST(ConnectionStringTest, PasswordIsNeverShown) {
  static const struct {
    const char* conninfo;
    const char* shown;
  } kCases[] = {
      {"postgresql://table:s3cret@db.example/rooms",
       "postgresql://table:***@db.example/rooms"},
      {"postgres://table:p@ss@db/rooms?sslmode=require",
       "postgres://table:***@db/rooms?sslmode=require"},
      {"postgresql://table@db/rooms", "postgresql://table@db/rooms"},
      {"postgresql:///rooms?host=/run/pg&password=x&user=t",
       "postgresql:///rooms?host=/run/pg&password=***&user=t"},
      {"host=db password=s3cret dbname=rooms",
       "host=db password=*** dbname=rooms"},
      {"host=db password='a b\\' c' dbname=rooms",
       "host=db password=*** dbname=rooms"},
      {"host=db dbname=rooms", "host=db dbname=rooms"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.shown, RedactConnectionString(c.conninfo)) << c.conninfo;
  }
  EXPECT_TRUE(IsPostgresUri("postgresql://x/y"));
  EXPECT_TRUE(IsPostgresUri("postgres://x/y"));
  EXPECT_FALSE(IsPostgresUri("./table-data"));
}

// Whatever goes wrong with the connection, the reason given does not hold
// the password.
TEST(ConnectionStringTest, FailedOpenDoesNotShowThePassword) {
  static const char* const kConninfos[] = {
      "postgresql://u:s3cr%zzet@/db?host=/nonexistent",  // bad escape
      "postgresql://u:s3cret@/db?host=/nonexistent&bad",  // bad parameter
      "postgresql://u:s3cret@/db?host=/nonexistent",      // no server
      "host=/nonexistent password=s3cret dbname=s3cret",
      "host=/nonexistent password",
  };
  for (const char* conninfo : kConninfos) {
    std::string error;
    EXPECT_EQ(nullptr, PgStore::Open(conninfo, &error)) << conninfo;
    EXPECT_FALSE(error.empty()) << conninfo;
    EXPECT_EQ(std::string::npos, error.find("s3cr")) << conninfo << ": " << error;
  }
}

}  // namespace
}  // namespace nuruka
