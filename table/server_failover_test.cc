// Two nuruka-table processes on one PostgreSQL database (a real server of
// the test's own: testing/postgres_server.h), as a deployment runs them
// behind one address (testing/tcp_proxy.h).  Members connected to
// different processes see the same events in the same order; when one
// process is killed with -9 while members send, its clients come back
// through the same address to the other, which takes over the runs it held
// once their leases expire: nobody loses or gets twice any event, and every
// run of the room still verifies.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fair/export.h"
#include "fair/fair.h"
#include "testing/postgres_server.h"
#include "testing/table_test_client.h"
#include "testing/tcp_proxy.h"
#include "testing/temp_dir.h"
#include "verify/verify.h"

namespace nuruka {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using table_test::Dump;
using table_test::Reply;
using table_test::Request;
using table_test::RoomSocket;
using table_test::Str;
using table_test::TableProcess;

const char* const kLines[] = {"2d6", "1d6+1", "3d6", "2d6+3"};
// For a member's second client, so that each knows its own lines.
const char* const kOtherLines[] = {"4d6", "1d6+2", "5d6", "2d6+4"};

class FailoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    PostgresServer* postgres = PostgresServer::Shared(&error);
    ASSERT_NE(nullptr, postgres) << error;
    const std::string conninfo = postgres->CreateDatabase(&error);
    ASSERT_FALSE(conninfo.empty()) << error;
    database_ = postgres->Uri(conninfo.substr(conninfo.rfind('=') + 1));
    // Both sign with one key: the first makes it, the second gets a copy.
    const std::vector<std::string> flags = {"--database", database_,
                                            "--max-lines", "100000"};
    ASSERT_TRUE(a_.Start(dir_.path() + "/a", flags));
    std::filesystem::create_directory(dir_.path() + "/b");
    std::filesystem::copy_file(dir_.path() + "/a/server-key",
                               dir_.path() + "/b/server-key");
    ASSERT_TRUE(b_.Start(dir_.path() + "/b", flags));

    Reply made = Request(a_.port(), http::verb::post, "/api/rooms",
                         R"({"name":"two servers"})");
    ASSERT_EQ(201, made.status) << made.body;
    json::object room = made.Json().as_object();
    room_ = Str(room["room"]);
    gm_ = Str(room["gm_token"]);
    invite_ = Str(room["invite_token"]);
  }

  // Joins through `port`'s process: the member's id and token.
  std::pair<std::string, std::string> Join(uint16_t port, const std::string& name) {
    Reply joined = Request(
        port, http::verb::post, "/api/rooms/" + room_ + "/members",
        json::serialize(json::object{{"invite_token", invite_}, {"name", name}}));
    EXPECT_EQ(201, joined.status) << joined.body;
    json::object o = joined.Json().as_object();
    return {Str(o["member"]), Str(o["token"])};
  }

  // The store's events, whole, as `port`'s process serves them.
  std::vector<json::object> Stored(uint16_t port) {
    Reply transcript = Request(port, http::verb::get,
                               "/api/rooms/" + room_ + "/transcript.json", "", gm_);
    EXPECT_EQ(200, transcript.status) << transcript.body;
    std::vector<json::object> events;
    const json::value parsed = transcript.Json();
    for (const json::value& e : parsed.at("events").as_array()) {
      events.push_back(e.as_object());
    }
    return events;
  }

  // The store's events as `port`'s process serves them once it has heard
  // of every event up to `seq`: a process learns of another's events a
  // moment after they are committed.  Asks again until then, for at most
  // ten seconds, and fails the test if it never has.
  std::vector<json::object> StoredThrough(uint16_t port, int64_t seq) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::vector<json::object> events = Stored(port);
      const int64_t last = events.empty() ? 0 : events.back().at("seq").as_int64();
      if (last >= seq && events.size() == static_cast<std::size_t>(last)) {
        return events;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "port " << port << " serves " << events.size()
                      << " events up to " << last << ", not all up to " << seq;
        return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // nuruka-verify's exit status on the room's export from `port`.
  // Checks the room's export under the key the server shows, as
  // nuruka-verify does: whether nothing in it fails.  The members here are
  // bots that give no client seeds, so their runs are reported not
  // protected (room_server_export_test.cc tests protection); everything
  // else must hold.
  bool Verifies(uint16_t port) {
    Reply key = Request(port, http::verb::get, "/api/server");
    Reply x = Request(port, http::verb::get, "/api/rooms/" + room_ + "/export",
                      "", gm_);
    EXPECT_EQ(200, x.status) << x.body;
    fair::Export read;
    std::string why;
    fair::Bytes32 server_key;
    if (!fair::ParseExport(x.body, &read, &why) ||
        !fair::FromHex(Str(key.Json().as_object()["server_key"]), &server_key)) {
      ADD_FAILURE() << why;
      return false;
    }
    const VerifyReport report = nuruka::Verify(read, &server_key);
    EXPECT_FALSE(report.failed()) << FormatReport(report);
    return !report.failed();
  }

  TempDir dir_;
  std::string database_;
  TableProcess a_, b_;
  std::string room_, gm_, invite_;
};

// A member on the room's socket: every event it got, across reconnections.
struct Member {
  std::string id, token;
  std::unique_ptr<RoomSocket> socket;
  std::vector<json::object> events;
  const char* const* texts = kLines;  // the lines it sends, in turn
  int lines = 0;           // its own lines it saw come back
  int store_failed = 0;    // lines refused store_failed (when allowed)
  bool allow_store_failed = false;
  bool reconnected = false;
  std::chrono::milliseconds reconnect_time{0};

  // Opens the socket through `port` and says hello after the last event.
  bool Enter(uint16_t port, const std::string& room) {
    if (socket) {
      for (const json::object& e : socket->events()) events.push_back(e);
    }
    socket = std::make_unique<RoomSocket>();
    const int64_t after = events.empty() ? 0 : events.back().at("seq").as_int64();
    return socket->Open(port, room).empty() && socket->Hello(token, after);
  }
  std::vector<json::object> All() const {
    std::vector<json::object> all = events;
    for (const json::object& e : socket->events()) all.push_back(e);
    return all;
  }
};

// The last event some member has seen: once they have stopped, each after
// its line came back, the last event of the room (or, when a line may be
// refused store_failed, the last one anybody knows of).
int64_t LastSeen(const std::vector<Member>& members) {
  int64_t last = 0;
  for (const Member& m : members) {
    for (const json::object& e : m.All()) {
      last = std::max(last, e.at("seq").as_int64());
    }
  }
  return last;
}

// Sends lines, each once the last has come back, until `stop`; when the
// socket fails (its process died), comes back through `port`.
void Play(Member* m, uint16_t port, const std::string& room,
          const std::atomic<bool>* stop, std::atomic<int>* total) {
  for (int i = 0; !*stop; ++i) {
    const std::string text = m->texts[i % 4];
    bool gone = !m->socket->Send(json::object{{"type", "line"}, {"text", text}});
    while (!gone) {
      std::optional<json::object> msg = m->socket->Next();
      if (!msg) {
        gone = true;
        break;
      }
      if ((*msg)["type"] == "error" && m->allow_store_failed &&
          (*msg)["code"] == "store_failed") {
        ++m->store_failed;  // the line is answered: the next one
        break;
      }
      ASSERT_NE("error", (*msg)["type"]) << json::serialize(*msg);
      m->socket->Keep(*msg);
      if ((*msg)["type"] == "event" && (*msg)["kind"] == "line" &&
          Str((*msg)["member"]) == m->id && Str((*msg)["line"]) == text) {
        ++m->lines;
        ++*total;
        break;
      }
    }
    if (!gone) continue;
    // Its line may or may not have been committed: it shows in the events
    // caught up, once, either way.
    const auto lost = std::chrono::steady_clock::now();
    bool back = false;
    for (int tries = 0; tries < 100 && !back; ++tries) {
      back = m->Enter(port, room);
      if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(back) << m->id << " could not come back";
    m->reconnected = true;
    m->reconnect_time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lost);
  }
}

TEST_F(FailoverTest, MembersOnTwoProcessesSeeOneOrder) {
  // Each joins through one process and plays through the other; m0 plays
  // on both at once, so that its run goes back and forth between them.
  std::vector<Member> members(4);
  const uint16_t ports[] = {a_.port(), b_.port(), a_.port(), b_.port()};
  for (int i = 0; i < 3; ++i) {
    std::tie(members[i].id, members[i].token) =
        Join(ports[(i + 1) % 3], "m" + std::to_string(i));
  }
  members[3].id = members[0].id;
  members[3].token = members[0].token;
  members[3].texts = kOtherLines;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(members[i].Enter(ports[i], room_));
  std::atomic<bool> stop{false};
  std::atomic<int> total{0};
  std::vector<std::thread> players;
  for (Member& m : members) {
    players.emplace_back(Play, &m, a_.port(), room_, &stop, &total);
  }
  for (int i = 0; i < 500 && total < 90; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (std::thread& t : players) t.join();
  ASSERT_GE(total, 30);

  // Both serve the same, once each has heard of the other's last events.
  const std::vector<json::object> stored = StoredThrough(b_.port(), LastSeen(members));
  const std::vector<json::object> at_a = StoredThrough(a_.port(), LastSeen(members));
  ASSERT_EQ(stored.size(), at_a.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(Dump({stored[i]}), Dump({at_a[i]})) << "a and b differ at " << i;
  }
  const int64_t n = stored.back().at("seq").as_int64();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(static_cast<int64_t>(i + 1), stored[i].at("seq").as_int64());
  }
  for (Member& m : members) {
    EXPECT_FALSE(m.reconnected) << m.id;
    ASSERT_TRUE(m.socket->ReadThrough(n)) << m.id;
    const std::vector<json::object> seen = m.All();
    ASSERT_EQ(stored.size(), seen.size()) << m.id;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      ASSERT_EQ(Dump({stored[i]}), Dump({seen[i]})) << m.id << " at " << i;
    }
  }
  EXPECT_TRUE(Verifies(a_.port()));
}

TEST_F(FailoverTest, KilledProcessLosesNothingAndItsRunsGoOnInTheOther) {
  TcpProxy proxy({a_.port(), b_.port()});
  // Through the one address, the sockets go to a, b, a, b in turn.
  std::vector<Member> members(4);
  for (int i = 0; i < 4; ++i) {
    std::tie(members[i].id, members[i].token) = Join(b_.port(), "m" + std::to_string(i));
  }
  for (Member& m : members) ASSERT_TRUE(m.Enter(proxy.port(), room_));

  std::atomic<bool> stop{false};
  std::atomic<int> total{0};
  std::vector<std::thread> players;
  for (Member& m : members) {
    players.emplace_back(Play, &m, proxy.port(), room_, &stop, &total);
  }
  for (int i = 0; i < 500 && total < 80; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  a_.Kill(SIGKILL);
  // Everyone plays on, a's members through b once their runs' leases
  // have expired.
  const int at_kill = total;
  for (int i = 0; i < 1000; ++i) {
    bool all = true;
    for (const Member& m : members) all = all && m.lines >= at_kill / 4 + 5;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (std::thread& t : players) t.join();

  const std::vector<json::object> stored = Stored(b_.port());
  const int64_t n = stored.back().at("seq").as_int64();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(static_cast<int64_t>(i + 1), stored[i].at("seq").as_int64());
  }
  int moved = 0;
  for (Member& m : members) {
    EXPECT_GE(m.lines, at_kill / 4 + 5) << m.id;
    moved += m.reconnected;
    if (m.reconnected) {
      std::printf("%s came back in %lld ms\n", m.id.c_str(),
                  static_cast<long long>(m.reconnect_time.count()));
    }
    ASSERT_TRUE(m.socket->ReadThrough(n)) << m.id;
    EXPECT_EQ(Dump(stored), Dump(m.All())) << m.id;
  }
  EXPECT_EQ(2, moved);
  EXPECT_TRUE(Verifies(b_.port()));
}

// The database drops every connection of both processes while members
// play (a restart of PostgreSQL, a network cut): each process connects
// again, and everyone ends with the same events, none lost or repeated.  A
// line caught in a dropped connection is refused store_failed, never
// half done.
TEST_F(FailoverTest, DroppedDatabaseConnectionsComeBack) {
  std::vector<Member> members(2);
  const uint16_t ports[] = {a_.port(), b_.port()};
  for (int i = 0; i < 2; ++i) {
    std::tie(members[i].id, members[i].token) = Join(ports[i], "m" + std::to_string(i));
    members[i].allow_store_failed = true;
    ASSERT_TRUE(members[i].Enter(ports[i], room_));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> total{0};
  std::vector<std::thread> players;
  for (int i = 0; i < 2; ++i) {
    players.emplace_back(Play, &members[i], ports[i], room_, &stop, &total);
  }
  for (int i = 0; i < 500 && total < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string error;
  const std::string admin =
      PostgresServer::Shared(&error)->Conninfo("postgres");
  PGconn* conn = PQconnectdb(admin.c_str());
  PGresult* r = PQexec(conn,
                       "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                       " WHERE datname LIKE 'nuruka_test_%'");
  ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(r)) << PQerrorMessage(conn);
  EXPECT_GE(std::atoi(PQgetvalue(r, 0, 0)), 4);  // two stores, two listeners
  PQclear(r);
  PQfinish(conn);
  const int at_drop = total;
  for (int i = 0; i < 500 && total < at_drop + 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (std::thread& t : players) t.join();
  EXPECT_GE(total, at_drop + 30);

  // a serves every event once it has heard of b's last ones.
  const std::vector<json::object> stored = StoredThrough(a_.port(), LastSeen(members));
  const int64_t n = stored.back().at("seq").as_int64();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(static_cast<int64_t>(i + 1), stored[i].at("seq").as_int64());
  }
  for (Member& m : members) {
    EXPECT_LE(m.store_failed, 2) << m.id;
    ASSERT_TRUE(m.socket->ReadThrough(n)) << m.id;
    EXPECT_EQ(Dump(stored), Dump(m.All())) << m.id;
  }
  EXPECT_TRUE(Verifies(b_.port()));
}

// Who is connected is told across processes too: a member connected to
// one process sees the game master and the members connected to the other.
TEST_F(FailoverTest, PresenceNamesThoseConnectedToEitherProcess) {
  auto [alice, alice_token] = Join(a_.port(), "alice");
  auto [bob, bob_token] = Join(a_.port(), "bob");
  RoomSocket gm, at_b;
  auto at_a = std::make_unique<RoomSocket>();
  ASSERT_EQ("", gm.Open(a_.port(), room_));
  ASSERT_TRUE(gm.Hello(gm_, 0));
  ASSERT_EQ("", at_b.Open(b_.port(), room_));
  ASSERT_TRUE(at_b.Hello(alice_token, 0));
  ASSERT_EQ("", at_a->Open(a_.port(), room_));
  ASSERT_TRUE(at_a->Hello(bob_token, 0));
  // Until the last presence told: what alice's process shows her.
  auto shows = [&](const std::string& wanted) {
    for (int i = 0; i < 20; ++i) {
      const std::string seen = at_b.NextPresence();
      if (seen == wanted) return true;
      if (seen == "(closed)") return false;
    }
    return false;
  };
  const std::string both = alice < bob ? alice + " " + bob : bob + " " + alice;
  EXPECT_TRUE(shows("gm " + both));
  at_a.reset();  // bob goes
  EXPECT_TRUE(shows("gm " + alice));
}

}  // namespace
}  // namespace nuruka
