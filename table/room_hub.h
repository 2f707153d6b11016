// RoomHub: who is connected to which room, and what each of them is sent.
// The shared state of the room server's sessions; it lives on the engine
// thread (engine_loop.h), and every method runs there.
//
// Commit, then send.  The hub's jobs run inside a batch of the rooms
// (RoomService::BeginBatch/EndBatch): nothing a job would send goes out
// before EndBatch has said the batch is in the store.  A job leaves its
// answers with AfterCommit; EndBatch then sends them in the order they were
// left (who is connected, among them), then sends every client the events
// it has not seen (a page at a time, paging.h; read once per room and
// serialised once per visibility).  When the batch could
// not be committed, each job's failure answer goes instead (store_failed
// for whatever would have committed), and nothing of the batch is sent.
#ifndef NURUKA_TABLE_ROOM_HUB_H_
#define NURUKA_TABLE_ROOM_HUB_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "table/presence.h"
#include "table/protocol.h"
#include "table/room_service.h"

namespace nuruka {
namespace server_internal {

class WsSession;

class RoomHub {
 public:
  // `rooms` must outlive the hub.  With `broadcast_only` a line is neither
  // run nor stored: it is sent to the room as it came, numbered by the hub
  // (the load benchmark's mode, to show what dice and the store cost).
  RoomHub(RoomService* rooms, bool broadcast_only);
  RoomHub(const RoomHub&) = delete;
  RoomHub& operator=(const RoomHub&) = delete;

  RoomService* rooms() { return rooms_; }

  // The batch around the engine's jobs.
  void BeginBatch();
  void EndBatch();

  // Leaves what a job sends for after the commit: `sent` once the batch is
  // in the store, `failed` instead when it could not be committed.
  void AfterCommit(std::function<void()> sent, std::function<void()> failed);
  // The same either way: for what commits nothing.
  void AfterCommit(std::function<void()> sent);

  // A room's WebSocket clients.
  void Hello(const std::shared_ptr<WsSession>& s, const std::string& token,
             int64_t after);
  // `tries`: how often `m` has been tried before (its member's run busy in
  // another process; it is tried again shortly, a few seconds at most).
  void Handle(const std::shared_ptr<WsSession>& s, const ClientMessage& m,
              int tries = 0);
  void Drained(const std::shared_ptr<WsSession>& s);
  void Leave(const std::shared_ptr<WsSession>& s);

  // A member joined `room` (through HTTP): its clients get the event.
  void Joined(const std::string& room);

  // Several processes sharing the store (RoomService::ShareStore).
  // Another process appended `room`'s event `seq`: its clients here get it.
  void Heard(const std::string& room, int64_t seq, EventRow::Kind kind);
  // Another process asks for `member`'s run.
  void Release(const std::string& member);
  // What other processes did may have gone unheard: every client here is
  // brought up to date from the store.
  void Forget();
  // Every second or so: renews the leases; now and then tells the others
  // again who is connected here, and forgets what a process that has not
  // said so for a while said (presence.h).
  void RenewLeases();
  // Who is connected to `room` at another process, `from`: the room's
  // presence here names them too.
  void HeardPresence(const std::string& from, const std::string& room,
                     bool game_master, const std::vector<std::string>& members);

  // Forgets every session (the server is going).
  void Clear();

 private:
  struct Deferred {
    std::function<void()> sent;
    std::function<void()> failed;
  };
  using Session = std::shared_ptr<WsSession>;

  // Sends each of `sessions` (all of `room`) its next page.
  void PumpRoom(const std::string& room, const std::vector<Session>& sessions);
  // What tells the room's clients who is connected now: the state as it is
  // at this job, so that each connect and leave is told in its order.
  std::function<void()> TellPresence(const std::string& room);
  void Kick(const std::string& room, const std::string& member,
            const EventRow& event);
  void Broadcast(const Session& from, const ClientMessage& m);
  const std::string& NameOf(const std::string& room, const std::string& member);

  RoomService* rooms_;
  const bool broadcast_only_;
  std::map<std::string, std::set<Session>> hub_;
  Presence presence_;
  std::map<std::string, std::map<std::string, std::string>> names_;
  std::map<std::string, int64_t> broadcast_seq_;  // broadcast_only
  // The batch in hand.
  std::vector<Deferred> deferred_;
  std::set<std::string> changed_;       // rooms with new events
  std::set<Session> pump_;              // sessions owed a page
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_ROOM_HUB_H_
