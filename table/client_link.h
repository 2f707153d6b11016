// ClientLink: all the room hub may do with a client's connection (a
// WsSession, ws_session.h): send to it, and let it read its next message.
// The hub's records of its clients are its own (room_hub.h); it reaches a
// connection only through this, and holds it weakly.
//
// Every call may come from any thread: the session takes it over to its
// own strand.  A call to a connection that has gone does nothing.
#ifndef NURUKA_TABLE_CLIENT_LINK_H_
#define NURUKA_TABLE_CLIENT_LINK_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "table/protocol.h"

namespace nuruka {
namespace server_internal {

// One message to send, shared by every client that is sent it.
using Message = std::shared_ptr<const std::string>;

// Names one connection for as long as the server runs: never given to
// another, so that what the hub still knows of a client that has gone is
// never taken for a new one's.
using ClientId = uint64_t;

class ClientLink {
 public:
  explicit ClientLink(ClientId id) : id_(id) {}
  virtual ~ClientLink() = default;
  ClientLink(const ClientLink&) = delete;
  ClientLink& operator=(const ClientLink&) = delete;

  ClientId id() const { return id_; }

  // Queues `m`; past the queue's bounds the connection ends.
  virtual void Send(Message m) = 0;
  // Queues a page of events and tells the hub once it has all been sent
  // (RoomHub::Drained).
  virtual void SendPage(std::vector<Message> page) = 0;
  // Sends `json` after what is queued, then closes.
  virtual void SendAndClose(std::string json) = 0;
  // The client's last message is answered: read its next.
  virtual void ReadNext() = 0;
  // Hands `m` to the hub again after `delay` (its member's run is busy in
  // another process), as its `tries`th try, unless the client has gone
  // meanwhile; the next message is read once it is answered.
  virtual void HandleLater(ClientMessage m, int tries,
                           std::chrono::milliseconds delay) = 0;

 private:
  const ClientId id_;
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_CLIENT_LINK_H_
