// Test-only clients of nuruka-table, as doc/table-api.md says a bot would
// speak to it: the server as a child process (TableProcess), one HTTP
// request (Request), a room's WebSocket (RoomSocket).  Every wait has a
// time-out, so a server that hangs fails the test instead of stalling it.
//
// What they do on Boost.Beast is compiled once, in table_test_client.cc
// (a source of the server's test binary, which knows where the server is:
// NURUKA_TABLE_BINARY, test_paths.h): this header holds no Beast stream,
// so the tests that include it do not each compile the clients again.
#ifndef NURUKA_TESTING_TABLE_TEST_CLIENT_H_
#define NURUKA_TESTING_TABLE_TEST_CLIENT_H_

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/beast/http/verb.hpp>
#include <boost/json.hpp>
#include <boost/system/error_code.hpp>

namespace nuruka {
namespace table_test {

namespace json = boost::json;

// The server as a child process; killed at the end of the test.
class TableProcess {
 public:
  TableProcess() = default;
  TableProcess(const TableProcess&) = delete;
  TableProcess& operator=(const TableProcess&) = delete;
  ~TableProcess() { Kill(SIGKILL); }

  // Starts nuruka-table on `data`, with `extra` flags, and reads the port
  // from its first line (after "rooms in ..." with --database).
  bool Start(const std::string& data, std::vector<std::string> extra = {});

  // Sends `signal` and waits for the process to end.
  void Kill(int signal);

  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

struct Reply {
  int status = 0;  // 0: no answer
  std::string body;
  json::value Json() const { return json::parse(body); }
};

// One HTTP request to 127.0.0.1:`port`, with a JSON `body` and a bearer
// token if given.
Reply Request(uint16_t port, boost::beast::http::verb verb,
              const std::string& target, const std::string& body = "",
              const std::string& bearer = "");

// A room's WebSocket, as a client sees it.
class RoomSocket {
 public:
  RoomSocket();
  RoomSocket(const RoomSocket&) = delete;
  RoomSocket& operator=(const RoomSocket&) = delete;
  ~RoomSocket();

  // Opens /api/rooms/{room}/socket with `origin`; the empty string on
  // success, else the error.
  std::string Open(uint16_t port, const std::string& room,
                   const std::string& origin = "");

  bool Send(const std::string& text);
  bool Send(const json::object& message) { return Send(json::serialize(message)); }

  bool Hello(const std::string& token, int64_t after) {
    return Send(json::object{{"type", "hello"}, {"token", token}, {"after", after}});
  }

  // The next message, or nullopt when the socket closed or went silent.
  std::optional<json::object> Next();

  // Messages until one of type "event" with `seq`, all the events on the
  // way kept in events(); false if it never came.
  bool ReadThrough(int64_t seq);

  // Messages until a presence message; "gm" if the GM is there, then the
  // members connected, each after a space.  "(closed)" if none came.
  std::string NextPresence();

  // Messages until one of type "error"; its code.
  std::string NextError();

  const std::vector<json::object>& events() const { return events_; }
  boost::system::error_code error() const { return error_; }
  int64_t last_seq() const { return last_seq_; }

  // Sets the socket's receive buffer (SO_RCVBUF) before Open, so that a
  // client that does not read fills it soon.
  void ReceiveBuffer(int bytes);

  // Keeps `m` in events() if it is an event.
  void Keep(const json::object& m);

  // From now on, answers each commitment of `member`'s that it keeps with
  // a fresh client seed, as the page does, so that the seeds it keys are
  // protected.
  void AnswerCommitmentsOf(const std::string& member) { self_ = member; }

 private:
  struct Connection;  // the I/O context and the WebSocket stream
  std::unique_ptr<Connection> connection_;
  std::vector<json::object> events_;
  int64_t last_seq_ = 0;
  boost::system::error_code error_;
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

#endif  // NURUKA_TESTING_TABLE_TEST_CLIENT_H_
