// Test-only clients of nuruka-table, as doc/table-api.md says a bot would
// speak to it: the server as a child process (TableProcess), one HTTP
// request (Request), a room's WebSocket (RoomSocket).  Every wait has a
// time-out, so a server that hangs fails the test instead of stalling it.
// NURUKA_TABLE_BINARY names the server (test_paths.h, the build's own).
#ifndef NURUKA_TABLE_TABLE_TEST_CLIENT_H_
#define NURUKA_TABLE_TABLE_TEST_CLIENT_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>
#include "test_paths.h"  // NURUKA_TABLE_BINARY (the build's own)

namespace nuruka {
namespace table_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = net::ip::tcp;

constexpr auto kTimeout = std::chrono::seconds(20);

// Runs one asynchronous operation on `ioc` until it completes or the
// time-out passes; returns its error (timed_out if it did not complete).
inline beast::error_code RunOne(
    net::io_context& ioc,
    const std::function<void(std::function<void(beast::error_code)>)>& start) {
  std::optional<beast::error_code> result;
  start([&result](beast::error_code ec) { result = ec; });
  ioc.restart();
  ioc.run_for(kTimeout);
  if (!result) {
    ioc.stop();
    return beast::error::timeout;
  }
  return *result;
}

// The server as a child process; killed at the end of the test.
class TableProcess {
 public:
  ~TableProcess() { Kill(SIGKILL); }

  // Starts nuruka-table on `data` and reads the port from its first line.
  bool Start(const std::string& data, std::vector<std::string> extra = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args = {NURUKA_TABLE_BINARY, "--data", data,
                                       "--listen", "127.0.0.1:0"};
      for (auto& e : extra) args.push_back(e);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // "nuruka-table: listening on http://127.0.0.1:PORT/\n", after "rooms
    // in ..." with --database; a server that never says it is killed by
    // the test's end.
    std::string line;
    for (int lines = 0; lines < 2; ++lines) {
      line.clear();
      char c;
      while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
      }
      if (line.rfind("nuruka-table: rooms in ", 0) != 0) break;
    }
    close(out[0]);
    std::size_t colon = line.rfind(':');
    if (line.rfind("nuruka-table: listening on http://127.0.0.1:", 0) != 0 ||
        colon == std::string::npos) {
      ADD_FAILURE() << "the server said: " << line;
      return false;
    }
    port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    return true;
  }

  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

struct Reply {
  int status = 0;
  std::string body;
  json::value Json() const { return json::parse(body); }
};

inline Reply Request(uint16_t port, http::verb verb, const std::string& target,
              const std::string& body = "", const std::string& bearer = "") {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  Reply reply;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
  if (RunOne(ioc, [&](auto done) { stream.async_connect(at, done); })) {
    return reply;
  }
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  if (RunOne(ioc, [&](auto done) {
        http::async_write(stream, req,
                          [done](beast::error_code ec, std::size_t) { done(ec); });
      })) {
    return reply;
  }
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  if (RunOne(ioc, [&](auto done) {
        http::async_read(stream, buffer, res,
                         [done](beast::error_code ec, std::size_t) { done(ec); });
      })) {
    return reply;
  }
  reply.status = res.result_int();
  reply.body = res.body();
  return reply;
}

// A room's WebSocket, as a client sees it.
class RoomSocket {
 public:
  RoomSocket() : ws_(ioc_) {}

  // Opens /api/rooms/{room}/socket with `origin`; the empty string on
  // success, else the error.
  std::string Open(uint16_t port, const std::string& room,
                   const std::string& origin = "") {
    tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
    beast::error_code ec = RunOne(ioc_, [&](auto done) {
      beast::get_lowest_layer(ws_).async_connect(at, done);
    });
    if (ec) return ec.message();
    std::string host = "127.0.0.1:" + std::to_string(port);
    std::string from = origin.empty() ? "http://" + host : origin;
    ws_.set_option(websocket::stream_base::decorator(
        [from](websocket::request_type& req) { req.set(http::field::origin, from); }));
    ec = RunOne(ioc_, [&](auto done) {
      ws_.async_handshake(host, "/api/rooms/" + room + "/socket", done);
    });
    return ec ? ec.message() : "";
  }

  bool Send(const std::string& text) {
    return !RunOne(ioc_, [&](auto done) {
      ws_.async_write(net::buffer(text),
                      [done](beast::error_code ec, std::size_t) { done(ec); });
    });
  }
  bool Send(const json::object& message) { return Send(json::serialize(message)); }

  bool Hello(const std::string& token, int64_t after) {
    return Send(json::object{{"type", "hello"}, {"token", token}, {"after", after}});
  }

  // The next message, or nullopt when the socket closed or went silent.
  std::optional<json::object> Next() {
    beast::flat_buffer buffer;
    beast::error_code ec = RunOne(ioc_, [&](auto done) {
      ws_.async_read(buffer, [done](beast::error_code e, std::size_t) { done(e); });
    });
    if (ec) {
      error_ = ec;
      return std::nullopt;
    }
    return json::parse(beast::buffers_to_string(buffer.data())).as_object();
  }

  // Messages until one of type "event" with `seq`, all the events on the
  // way kept in events(); false if it never came.
  bool ReadThrough(int64_t seq) {
    while (last_seq_ < seq) {
      std::optional<json::object> m = Next();
      if (!m) return false;
      Keep(*m);
    }
    return true;
  }

  // Messages until a presence message; "gm" if the GM is there, then the
  // members connected, each after a space.  "(closed)" if none came.
  std::string NextPresence() {
    while (std::optional<json::object> m = Next()) {
      if ((*m)["type"] != "presence") {
        Keep(*m);
        continue;
      }
      std::string who = (*m)["game_master"].as_bool() ? "gm" : "-";
      for (const json::value& id : (*m)["members"].as_array()) {
        who += " " + json::value_to<std::string>(id);
      }
      return who;
    }
    return "(closed)";
  }

  // Messages until one of type "error"; its code.
  std::string NextError() {
    while (std::optional<json::object> m = Next()) {
      if ((*m)["type"] == "error") return json::value_to<std::string>((*m)["code"]);
      Keep(*m);
    }
    return "(closed: " + error_.message() + ")";
  }

  const std::vector<json::object>& events() const { return events_; }
  beast::error_code error() const { return error_; }
  int64_t last_seq() const { return last_seq_; }

  // Sets the socket's receive buffer (SO_RCVBUF) before Open, so that a
  // client that does not read fills it soon.
  void ReceiveBuffer(int bytes) {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.open(tcp::v4(), ec);
    socket.set_option(net::socket_base::receive_buffer_size(bytes), ec);
  }

  // From now on, answers each commitment of `member`'s that it keeps with
  // a fresh client seed, as the page does, so that the seeds it keys are
  // protected.
  void AnswerCommitmentsOf(const std::string& member) { self_ = member; }

  // Keeps `m` in events() if it is an event.
  void Keep(const json::object& m) {
    if (m.at("type") != "event") return;
    events_.push_back(m);
    last_seq_ = m.at("seq").as_int64();
    if (!self_.empty() && m.at("kind") == "seed_commit" &&
        json::value_to<std::string>(m.at("member")) == self_) {
      Send(json::object{{"type", "client_seed"},
                        {"client_seed", "luck " + std::to_string(last_seq_)}});
    }
  }

 private:
  net::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  std::vector<json::object> events_;
  int64_t last_seq_ = 0;
  beast::error_code error_;
  std::string self_;  // whose commitments it answers
};

inline std::string Str(const json::value& v) { return json::value_to<std::string>(v); }

// "seq name kind line|output" for each event, for comparing what clients saw.
inline std::string Dump(const std::vector<json::object>& events) {
  std::string out;
  for (const json::object& e : events) {
    out += std::to_string(e.at("seq").as_int64()) + " " + Str(e.at("name")) + " " +
           Str(e.at("kind")) + " " + Str(e.at("line")) +
           (e.at("secret").as_bool() ? " (secret)" : "") + "|" +
           Str(e.at("output")) + "\n";
  }
  return out;
}

}  // namespace table_test
}  // namespace nuruka

#endif  // NURUKA_TABLE_TABLE_TEST_CLIENT_H_
