// The clients of table_test_client.h on Boost.Beast, compiled once for all
// the server's tests.
#include "testing/table_test_client.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "test_paths.h"  // NURUKA_TABLE_BINARY (the build's own)

namespace nuruka {
namespace table_test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Bounds each wait in RunOne, so a server that hangs costs the test at most this long per
// operation.
constexpr auto kTimeout = std::chrono::seconds(20);

// Runs one asynchronous operation on `ioc` until it completes or the
// time-out passes; returns its error (timed_out if it did not complete).
beast::error_code RunOne(
    net::io_context& ioc,
    const std::function<void(std::function<void(beast::error_code)>)>& start) {
  // Stays empty until the completion handler runs, which tells a finished operation from one that
  // ran out of time.
  std::optional<beast::error_code> result;
  start([&result](beast::error_code ec) { result = ec; });
  // A run_for that has returned leaves the context stopped, so restart is needed before it can run
  // this operation.
  ioc.restart();
  ioc.run_for(kTimeout);
  if (!result) {
    ioc.stop();
    return beast::error::timeout;
  }
  return *result;
}

}  // namespace

bool TableProcess::Start(const std::string& data,
                         std::vector<std::string> extra) {
  // The child's stdout goes into this pipe, so the parent can read the port that the server
  // prints.
  int out[2];
  if (pipe(out) != 0) return false;
  pid_ = fork();
  // In the child, stdout becomes the pipe's write end and then execv replaces the process with the
  // server; 127 is the exit status if execv fails.
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Port 0 lets the system pick a free port, which is why the port must be read back from the
    // server's output.
    std::vector<std::string> args = {NURUKA_TABLE_BINARY, "--data", data,
                                     "--listen", "127.0.0.1:0"};
    for (auto& e : extra) args.push_back(e);
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must outlive the execv call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so read sees end of file once the child's stdout
  // closes.
  close(out[1]);
  // "nuruka-table: listening on http://127.0.0.1:PORT/\n", after "rooms
  // in ..." with --database; a server that never says it is killed by
  // the test's end.
  std::string line;
  // At most two lines are read: a "rooms in" line is skipped, and any other line stops the loop
  // and is checked below.
  for (int lines = 0; lines < 2; ++lines) {
    line.clear();
    char c;
    // Reads byte by byte so that nothing past the newline is consumed; the 200-byte cap and end of
    // file also end the line.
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

void TableProcess::Kill(int signal) {
  // pid_ of 0 means never started or already reaped, so the destructor's Kill after an explicit
  // Kill does nothing.
  if (pid_ <= 0) return;
  kill(pid_, signal);
  int status;
  // Waiting reaps the child, so it does not linger as a zombie.
  waitpid(pid_, &status, 0);
  pid_ = 0;
}

// Each call makes its own io_context and connection; a failure or time-out at any step returns a
// Reply with status 0.
Reply Request(uint16_t port, http::verb verb, const std::string& target,
              const std::string& body, const std::string& bearer) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  Reply reply;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
  if (RunOne(ioc, [&](auto done) { stream.async_connect(at, done); })) {
    return reply;
  }
  // 11 is HTTP/1.1.
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  req.body() = body;
  // Sets Content-Length from the body.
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

struct RoomSocket::Connection {
  net::io_context ioc;
  // ws is built on ioc, so ioc must be declared first in order to be constructed first.
  websocket::stream<beast::tcp_stream> ws{ioc};
};

RoomSocket::RoomSocket() : connection_(std::make_unique<Connection>()) {}

// Defaulted here, where Connection is complete, because unique_ptr's deleter needs the complete
// type.
RoomSocket::~RoomSocket() = default;

std::string RoomSocket::Open(uint16_t port, const std::string& room,
                             const std::string& origin) {
  auto& ws = connection_->ws;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
  // The TCP connect and the WebSocket handshake each get their own time-out.
  beast::error_code ec = RunOne(connection_->ioc, [&](auto done) {
    beast::get_lowest_layer(ws).async_connect(at, done);
  });
  if (ec) return ec.message();
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::string from = origin.empty() ? "http://" + host : origin;
  ws.set_option(websocket::stream_base::decorator(
      [from](websocket::request_type& req) { req.set(http::field::origin, from); }));
  ec = RunOne(connection_->ioc, [&](auto done) {
    ws.async_handshake(host, "/api/rooms/" + room + "/socket", done);
  });
  return ec ? ec.message() : "";
}

bool RoomSocket::Send(const std::string& text) {
  return !RunOne(connection_->ioc, [&](auto done) {
    connection_->ws.async_write(
        net::buffer(text), [done](beast::error_code ec, std::size_t) { done(ec); });
  });
}

std::optional<json::object> RoomSocket::Next() {
  beast::flat_buffer buffer;
  // A time-out also lands in error_, as beast::error::timeout, so NextError can report it.
  beast::error_code ec = RunOne(connection_->ioc, [&](auto done) {
    connection_->ws.async_read(
        buffer, [done](beast::error_code e, std::size_t) { done(e); });
  });
  if (ec) {
    error_ = ec;
    return std::nullopt;
  }
  // as_object throws if the message is not a JSON object.
  return json::parse(beast::buffers_to_string(buffer.data())).as_object();
}

bool RoomSocket::ReadThrough(int64_t seq) {
  // last_seq_ rises only through Keep, so the loop ends once an event with seq at or past `seq`
  // has been kept.
  while (last_seq_ < seq) {
    std::optional<json::object> m = Next();
    if (!m) return false;
    Keep(*m);
  }
  return true;
}

std::string RoomSocket::NextPresence() {
  while (std::optional<json::object> m = Next()) {
    // Messages that are not presence go through Keep, so events that arrive first still count for
    // a later ReadThrough.
    if ((*m)["type"] != "presence") {
      Keep(*m);
      continue;
    }
    // For example, game_master true with members ["m1","m2"] gives "gm m1 m2"; no GM and no
    // members gives "-".
    std::string who = (*m)["game_master"].as_bool() ? "gm" : "-";
    for (const json::value& id : (*m)["members"].as_array()) {
      who += " " + json::value_to<std::string>(id);
    }
    return who;
  }
  return "(closed)";
}

std::string RoomSocket::NextError() {
  while (std::optional<json::object> m = Next()) {
    if ((*m)["type"] == "error") return json::value_to<std::string>((*m)["code"]);
    Keep(*m);
  }
  // error_ was set by the failed Next that ended the loop.
  return "(closed: " + error_.message() + ")";
}

void RoomSocket::ReceiveBuffer(int bytes) {
  beast::error_code ec;
  auto& socket = beast::get_lowest_layer(connection_->ws).socket();
  // Opens the socket before connecting so that the option can be set on it; errors from either
  // call are ignored.
  socket.open(tcp::v4(), ec);
  socket.set_option(net::socket_base::receive_buffer_size(bytes), ec);
}

void RoomSocket::Keep(const json::object& m) {
  if (m.at("type") != "event") return;
  events_.push_back(m);
  // Only messages of type "event" reach here, so last_seq_ follows the newest kept event.
  last_seq_ = m.at("seq").as_int64();
  // For example, a seed_commit of self_ at seq 8 is answered with the client seed "luck 8".
  if (!self_.empty() && m.at("kind") == "seed_commit" &&
      json::value_to<std::string>(m.at("member")) == self_) {
    Send(json::object{{"type", "client_seed"},
                      {"client_seed", "luck " + std::to_string(last_seq_)}});
  }
}

}  // namespace table_test
}  // namespace nuruka
