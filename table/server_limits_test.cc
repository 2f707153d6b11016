// The room server's bounds, in process: a Server with small limits on a
// real SQLite file, spoken to by the test clients over 127.0.0.1.
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <boost/beast/core/error.hpp>
#include <gtest/gtest.h>

#include "table/room_service.h"
#include "table/server.h"
#include "table/store/sqlite_store.h"
#include "testing/table_test_client.h"
#include "table/tokens.h"
#include "platform/clock.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
namespace net = boost::asio;
using table_test::Reply;
using table_test::Request;
using table_test::RoomSocket;
using table_test::Str;

// A server on an ephemeral port, serving from its own thread until the
// test ends.
class LimitedServer {
 public:
  explicit LimitedServer(ServerOptions options) {
    EXPECT_TRUE(InitTokens());
    std::string error;
    store_ = SqliteStore::Open(dir_.path() + "/table.db", &error);
    EXPECT_NE(nullptr, store_) << error;
    TableLimits limits;
    limits.lines_per_window = 100000;
    rooms_ = std::make_unique<RoomService>(store_.get(), &clock_, limits);
    options.port = 0;
    server_ = std::make_unique<Server>(rooms_.get(), options);
    EXPECT_TRUE(server_->Listen(&error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~LimitedServer() {
    server_->Stop();
    thread_.join();
  }

  uint16_t port() const { return server_->port(); }

  // A new room with one member; their tokens in *gm and *member.
  std::string Room(std::string* gm, std::string* member) {
    Reply made = Request(port(), http::verb::post, "/api/rooms", R"({"name":"r"})");
    json::object room = made.Json().as_object();
    *gm = Str(room["gm_token"]);
    std::string id = Str(room["room"]);
    Reply joined = Request(
        port(), http::verb::post, "/api/rooms/" + id + "/members",
        json::serialize(json::object{{"invite_token", room["invite_token"]},
                                     {"name", "Alice"}}));
    *member = Str(joined.Json().as_object()["token"]);
    return id;
  }

 private:
  TempDir dir_;
  SystemClock clock_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<RoomService> rooms_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

// Asks until the answer is `status`, for up to five seconds: a closed
// socket frees its slot on the server's own time.
bool EventuallyAnswers(uint16_t port, int status, const std::string& target) {
  for (int i = 0; i < 50; ++i) {
    if (Request(port, http::verb::get, target).status == status) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(ServerLimitsTest, PastMaxConnectionsNewOnesAreTurnedAway) {
  ServerOptions options;
  options.max_connections = 2;
  LimitedServer server(options);
  std::string gm, member;
  const std::string room = server.Room(&gm, &member);
  const std::string members = "/api/rooms/" + room + "/members";

  auto first = std::make_unique<RoomSocket>();
  ASSERT_EQ("", first->Open(server.port(), room));
  ASSERT_TRUE(first->Hello(member, 0));
  ASSERT_TRUE(first->Next());  // welcome
  RoomSocket second;
  ASSERT_EQ("", second.Open(server.port(), room));

  Reply turned_away = Request(server.port(), http::verb::get, members);
  EXPECT_EQ(503, turned_away.status);
  EXPECT_EQ("busy", Str(turned_away.Json().as_object()["code"]));
  RoomSocket third;
  EXPECT_NE("", third.Open(server.port(), room));

  first.reset();  // a slot comes free
  EXPECT_TRUE(EventuallyAnswers(server.port(), 401, members));
}

TEST(ServerLimitsTest, AClientThatStopsReadingIsClosedAndOthersGoOn) {
  ServerOptions options;
  options.write_timeout = std::chrono::seconds(1);
  options.max_queue_messages = 32;  // two pages
  options.socket_send_buffer = 16 * 1024;
  LimitedServer server(options);
  std::string gm, member;
  const std::string room = server.Room(&gm, &member);

  // The staller takes as little as the kernel lets it, and never reads
  // after its welcome.
  RoomSocket staller;
  staller.ReceiveBuffer(4096);
  ASSERT_EQ("", staller.Open(server.port(), room));
  ASSERT_TRUE(staller.Hello(gm, 0));
  ASSERT_TRUE(staller.Next());  // welcome

  // Alice's long rolls, about 4 KB of output each, until the server has
  // closed the staller (the room is told the GM is no longer there) or
  // surely should have.
  RoomSocket alice;
  ASSERT_EQ("", alice.Open(server.port(), room));
  ASSERT_TRUE(alice.Hello(member, 0));
  int64_t last = 0;
  bool gm_left = false;
  for (int i = 0; i < 400 && !gm_left; ++i) {
    ASSERT_TRUE(alice.Send(json::object{{"type", "line"}, {"text", "2000d6"}}));
    std::optional<json::object> m;
    do {
      m = alice.Next();
      ASSERT_TRUE(m) << "line " << i << ": " << alice.error().message();
      alice.Keep(*m);
      ASSERT_NE("error", (*m)["type"]) << json::serialize(*m);
      if ((*m)["type"] == "presence" && !(*m)["game_master"].as_bool()) {
        gm_left = true;
      }
    } while ((*m)["type"] != "event" || (*m)["kind"] != "line");
    last = (*m)["seq"].as_int64();
  }
  EXPECT_TRUE(gm_left) << "after " << last << " events";

  // Reading on, the staller comes to the end of what was sent it instead of
  // waiting for more.
  while (std::optional<json::object> m = staller.Next()) staller.Keep(*m);
  EXPECT_NE(beast::error::timeout, staller.error()) << staller.error().message();
  EXPECT_LT(staller.last_seq(), last);

  // Coming back with "after", it catches up.
  RoomSocket again;
  ASSERT_EQ("", again.Open(server.port(), room));
  ASSERT_TRUE(again.Hello(gm, staller.last_seq()));
  EXPECT_TRUE(again.ReadThrough(last)) << again.error().message();
}

}  // namespace
}  // namespace nuruka
