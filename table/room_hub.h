// RoomHub: who is connected to which room, and what each of them is sent.
// The shared state of the room server's WebSocket sessions.
//
// Threads.  Every method runs on the engine thread (engine_loop.h); the
// sessions' network threads reach the hub only by posting jobs there.  The
// hub keeps its own record of each client it has welcomed (its room and
// caller, the last event queued for it, whether a page is on its way) and
// reaches the client's connection only through ClientLink
// (client_link.h), which it holds weakly:
//  - A connection that has gone is freed as soon as its network thread is
//    done with it, whatever the hub still knows of it; its Leave comes
//    later, and until then what the hub would send it is dropped.  The hub
//    never keeps a dead session alive, nor the socket and queue it holds.
//  - A client waiting for the answer to its message is held by that
//    answer: the job that brings the message holds the session, and the
//    answer left for after the commit holds it until it is sent
//    (ReadNext).  A session reads nothing meanwhile, so nothing else would
//    keep it alive.
//  - Records are keyed by ClientId, which names one connection for the
//    server's life: a record whose client has gone is never taken for a
//    new client's.
//
// Commit, then send.  The hub's jobs run inside a batch of the rooms
// (RoomService::BeginBatch/EndBatch): nothing a job would send goes out
// before EndBatch has said the batch is in the store.  A job leaves its
// answers with AfterCommit; EndBatch then sends them in the order they were
// left (who is connected, among them), then sends every client the events
// it has not seen (a page at a time, paging.h; read once per room and
// serialised once per visibility).  When the batch could not be committed,
// each job's failure answer goes instead (store_failed for whatever would
// have committed), and nothing of the batch is sent.
#ifndef NURUKA_TABLE_ROOM_HUB_H_
#define NURUKA_TABLE_ROOM_HUB_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "table/client_link.h"
#include "table/presence.h"
#include "table/protocol.h"
#include "table/room_service.h"

namespace nuruka {
namespace server_internal {

class RoomHub {
 public:
  // `rooms` must outlive the hub.
  explicit RoomHub(RoomService* rooms);
  virtual ~RoomHub();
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

  // A room's WebSocket clients.  Those that pass the client answer it (and
  // hold it until the answer is sent); those that pass an id answer
  // nothing.
  void Hello(const std::shared_ptr<ClientLink>& client, const std::string& room,
             const std::string& token, int64_t after);
  // `tries`: how often `m` has been tried before (its member's run busy in
  // another process; it is tried again shortly, a few seconds at most).
  void Handle(const std::shared_ptr<ClientLink>& client, const ClientMessage& m,
              int tries = 0);
  // The client's last page has been written.
  void Drained(ClientId client);
  void Leave(ClientId client);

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

  // Forgets every client and drops the answers not sent (they hold
  // sessions): the server is going.
  void Clear();

 protected:
  // What a welcomed client sends, once it is known to be one: run on the
  // rooms, and whatever is committed sent to every client of the room from
  // the store.  The load benchmark's hub (broadcast_only_hub.h) replaces
  // it for lines.
  virtual void Answer(const std::shared_ptr<ClientLink>& client,
                      const Caller& caller, const ClientMessage& m, int tries);
  // Sends each of `clients` (all of `room`, each owed a page) the next page
  // of the events it has not seen.  The load benchmark's hub sends none.
  virtual void PumpRoom(const std::string& room,
                        const std::vector<ClientId>& clients);

  // Sends `m` to every client of `room` now (after the commit).
  void SendToRoom(const std::string& room, const Message& m);
  // `member`'s name in `room` ("" for the game master, or if unknown).
  const std::string& NameOf(const std::string& room, const std::string& member);

 private:
  struct Deferred {
    std::function<void()> sent;
    std::function<void()> failed;
  };
  // A welcomed client, until it leaves or is sent away.
  struct Client {
    std::weak_ptr<ClientLink> link;
    Caller caller;       // caller.room: the room it is a client of
    int64_t cursor = 0;  // the last seq queued for it
    bool page_in_flight = false;
  };

  // Forgets `client` (it left or was sent away), here and in the presence.
  void Drop(ClientId client);
  // What tells the room's clients who is connected now: the state as it is
  // at this job, so that each connect and leave is told in its order.
  std::function<void()> TellPresence(const std::string& room);
  void Kick(const std::string& room, const std::string& member,
            const EventRow& event);

  RoomService* rooms_;
  std::map<ClientId, Client> clients_;
  std::map<std::string, std::set<ClientId>> by_room_;  // rooms with clients
  Presence presence_;
  std::map<std::string, std::map<std::string, std::string>> names_;
  // The batch in hand.
  std::vector<Deferred> deferred_;
  std::set<std::string> changed_;  // rooms with new events
  std::set<ClientId> pump_;        // clients owed a page
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_ROOM_HUB_H_
