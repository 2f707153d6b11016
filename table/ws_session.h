// WsSession: one client of a room over WebSocket, from the accepted upgrade
// to the socket's end.  It reads one message at a time (the next once the
// engine has answered the last), parses it (protocol.h) and hands it to the
// hub on the engine thread; it writes what the hub sends in order, from a
// bounded queue.  To the hub it is a ClientLink (client_link.h): the hub
// keeps its own record of the client and holds the session weakly.
//
// A client that does not read is ended, never waited on: past
// max_queue_messages or max_queue_bytes queued, or when one message takes
// longer than write_timeout to write, its socket is closed.  It comes back
// with "after" and catches up from the store.
//
// The socket and the queue are used on the session's strand only; the
// ClientLink calls may come from any thread and are taken over to it.
// Between a message handed to the hub and its answer, the job and then
// the answer hold the session (no read is pending meanwhile); otherwise the
// operation pending on its socket does.
#ifndef NURUKA_TABLE_WS_SESSION_H_
#define NURUKA_TABLE_WS_SESSION_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "table/client_link.h"
#include "table/http_util.h"
#include "table/protocol.h"
#include "table/server_context.h"

namespace nuruka {
namespace server_internal {

class WsSession : public ClientLink,
                  public std::enable_shared_from_this<WsSession> {
 public:
  // `slot` holds the connection's place (and gives the client its id).
  WsSession(boost::asio::ip::tcp::socket&& socket, ServerContext context,
            std::string room, std::unique_ptr<ConnectionLimit::Slot> slot);

  // Accepts the upgrade `req` and starts reading.
  void Start(StringRequest req);

  // ClientLink.
  void Send(Message m) override;
  void SendPage(std::vector<Message> page) override;
  void SendAndClose(std::string json) override;
  void ReadNext() override;
  void HandleLater(ClientMessage m, int tries,
                   std::chrono::milliseconds delay) override;

 private:
  void OnAccept(boost::beast::error_code ec);
  void DoRead();
  void OnRead(boost::beast::error_code ec, std::size_t);
  // Answers a refused message: before hello the session ends, after it the
  // client may go on.
  void Refuse(std::string_view code, std::string_view message);
  void Enqueue(const Message& m);
  void DoWrite();
  void OnWrite(boost::beast::error_code ec, std::size_t);
  // Closes the socket at once: every pending operation ends with an error.
  void Drop();
  // The client is gone or being sent away: the hub forgets it.
  void Gone();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::asio::steady_timer hello_timer_;
  boost::asio::steady_timer write_timer_;
  boost::asio::steady_timer retry_timer_;
  boost::beast::flat_buffer buffer_;
  const ServerContext context_;
  const std::string room_;
  const std::unique_ptr<ConnectionLimit::Slot> slot_;
  // On the strand.
  std::deque<Message> queue_;
  std::size_t queued_bytes_ = 0;
  Message in_flight_;  // the message being written; the queue may be cleared
  bool writing_ = false;
  bool hello_seen_ = false;
  bool page_pending_ = false;
  bool close_when_sent_ = false;
  bool closed_ = false;
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_WS_SESSION_H_
