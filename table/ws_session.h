// WsSession: one client of a room over WebSocket, from the accepted upgrade
// to the socket's end.  It reads one message at a time (the next once the
// engine has answered the last), parses it (protocol.h) and hands it to the
// hub on the engine thread; it writes what the hub sends in order, from a
// bounded queue.
//
// A client that does not read is ended, never waited on: past
// max_queue_messages or max_queue_bytes queued, or when one message takes
// longer than write_timeout to write, its socket is closed.  It comes back
// with "after" and catches up from the store.
//
// The socket and the queue are used on the session's strand; the fields
// marked "engine" only on the engine thread.  Send* and ReadNext may be
// called from any thread.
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

#include "table/http_util.h"
#include "table/protocol.h"
#include "table/room_service.h"
#include "table/server_context.h"

namespace nuruka {
namespace server_internal {

using Message = std::shared_ptr<const std::string>;

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(boost::asio::ip::tcp::socket&& socket, ServerContext context,
            std::string room, std::unique_ptr<ConnectionLimit::Slot> slot);

  const std::string& room() const { return room_; }

  // Accepts the upgrade `req` and starts reading.
  void Start(StringRequest req);

  // Queues `json`; past the queue's bounds the session ends.
  void Send(std::string json);
  void Send(Message m);
  // Queues a page of events and tells the hub once it has all been sent
  // (RoomHub::Drained).
  void SendPage(std::vector<Message> page);
  // Sends `json` after what is queued, then closes.
  void SendAndClose(std::string json);
  // The engine has answered the last message; read the next.
  void ReadNext();
  // Hands `m` to the hub again after `delay` (its member's run is busy in
  // another process), as its `tries`th try, unless the client has gone
  // meanwhile; the next message is read once it is answered.
  void HandleLater(ClientMessage m, int tries, std::chrono::milliseconds delay);

  // Engine thread only.
  Caller caller;
  bool authenticated = false;
  bool kicked = false;
  bool page_in_flight = false;
  int64_t cursor = 0;  // the last seq queued for this client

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
