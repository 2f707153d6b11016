#include "table/room_hub.h"

#include <chrono>
#include <utility>

#include "table/http_util.h"
#include "table/paging.h"

namespace nuruka {
namespace server_internal {
namespace {

// A message whose member's run is busy in another process is tried again
// this often, until that process lets the run go or its lease expires (a
// few seconds: RoomService::ShareStore), then refused run_busy.
constexpr std::chrono::milliseconds kBusyRetry{100};
constexpr int kBusyTries = 60;

// Whether `viewer` sees `event` with its line and output taken out.
bool Hidden(const Caller& viewer, const EventRow& event) {
  return event.kind == EventRow::Kind::kLine && event.secret &&
         !viewer.game_master && viewer.member != event.member;
}

Message Text(std::string json) {
  return std::make_shared<const std::string>(std::move(json));
}

}  // namespace

RoomHub::RoomHub(RoomService* rooms)
    : rooms_(rooms),
      presence_([rooms](const std::string& room, bool game_master,
                        const std::vector<std::string>& members) {
        rooms->AnnouncePresence(room, game_master, members);  // if shared
      }) {}

RoomHub::~RoomHub() = default;

void RoomHub::BeginBatch() { rooms_->BeginBatch(); }

void RoomHub::EndBatch() {
  const bool committed = rooms_->EndBatch();
  std::vector<Deferred> deferred;
  deferred.swap(deferred_);
  for (Deferred& d : deferred) (committed ? d.sent : d.failed)();
  // After a failed batch the store holds none of it, so what is read here
  // is only what was committed before: clients owed a page still get it.
  for (const std::string& room : changed_) {
    auto found = by_room_.find(room);
    if (found == by_room_.end()) continue;
    pump_.insert(found->second.begin(), found->second.end());
  }
  changed_.clear();
  std::map<std::string, std::vector<ClientId>> by_room;
  for (ClientId id : pump_) by_room[clients_.at(id).caller.room].push_back(id);
  pump_.clear();
  for (const auto& [room, clients] : by_room) PumpRoom(room, clients);
}

void RoomHub::AfterCommit(std::function<void()> sent,
                          std::function<void()> failed) {
  deferred_.push_back(Deferred{std::move(sent), std::move(failed)});
}

void RoomHub::AfterCommit(std::function<void()> sent) {
  deferred_.push_back(Deferred{sent, sent});
}

void RoomHub::Hello(const std::shared_ptr<ClientLink>& client,
                    const std::string& room, const std::string& token,
                    int64_t after) {
  Caller caller;
  Refusal r = rooms_->Authenticate(room, token, &caller);
  if (r != Refusal::kOk) {
    AfterCommit([client, r, bound = rooms_->Bound(r, Caller{})] {
      client->SendAndClose(RefusalJson(r, bound));
    });
    return;
  }
  const ClientId id = client->id();
  clients_[id] = Client{client, caller, after, false};
  by_room_[room].insert(id);
  presence_.Connected(room, caller.member, caller.game_master);
  AfterCommit([client, caller, name = rooms_->RoomName(caller.room)] {
    client->Send(Text(
        WelcomeJson(caller.room, name, caller.member, caller.game_master)));
    client->ReadNext();
  });
  AfterCommit(TellPresence(room));
  presence_.Share(room);
  pump_.insert(id);
}

void RoomHub::Handle(const std::shared_ptr<ClientLink>& client,
                     const ClientMessage& m, int tries) {
  // Not welcomed (its hello was refused), or sent away meanwhile.
  auto found = clients_.find(client->id());
  if (found == clients_.end()) return;
  const Caller caller = found->second.caller;
  Answer(client, caller, m, tries);
}

void RoomHub::Answer(const std::shared_ptr<ClientLink>& client,
                     const Caller& caller, const ClientMessage& m, int tries) {
  Refusal r = Refusal::kOk;
  EventRow event;
  switch (m.type) {
    case ClientMessage::Type::kHello:
      return;  // the session lets one through only
    case ClientMessage::Type::kLine: {
      std::vector<EventRow> events;
      r = rooms_->Line(caller, m.text, m.secret, &events);
      break;
    }
    case ClientMessage::Type::kReveal:
      r = rooms_->Reveal(caller, m.seq, &event);
      break;
    case ClientMessage::Type::kRemove:
      r = rooms_->Remove(caller, m.member, &event);
      break;
    case ClientMessage::Type::kClose:
      r = rooms_->Close(caller, m.secret, &event);
      break;
    case ClientMessage::Type::kClientSeed: {
      std::vector<EventRow> events;
      r = rooms_->ClientSeed(caller, m.client_seed, &events);
      break;
    }
    case ClientMessage::Type::kNewSeed: {
      std::vector<EventRow> events;
      r = rooms_->NewSeed(caller, m.client_seed, &events);
      break;
    }
  }
  if (r == Refusal::kRunBusy && tries + 1 < kBusyTries) {
    // Nothing was done; the client hears nothing until it is.
    AfterCommit(
        [client, m, tries] { client->HandleLater(m, tries + 1, kBusyRetry); });
    return;
  }
  const bool kick = m.type == ClientMessage::Type::kRemove && r == Refusal::kOk;
  const std::string member = m.member;
  const std::string room = caller.room;
  // Whatever was committed reaches every client of the room, from the
  // store, in seq order (a refused line may still have started a run).
  changed_.insert(room);
  AfterCommit(
      [this, client, r, bound = rooms_->Bound(r, caller), kick, room, member,
       event] {
        if (kick) Kick(room, member, event);
        if (r != Refusal::kOk) client->Send(Text(RefusalJson(r, bound)));
        // A client sent away (by this removal or another), or gone, reads
        // no more.
        if (clients_.count(client->id()) != 0) client->ReadNext();
      },
      [client] {
        client->Send(Text(RefusalJson(Refusal::kStoreFailed, RefusalBound{})));
        client->ReadNext();
      });
}

void RoomHub::Drained(ClientId client) {
  auto found = clients_.find(client);
  if (found == clients_.end()) return;
  found->second.page_in_flight = false;
  pump_.insert(client);
}

void RoomHub::Leave(ClientId client) {
  auto found = clients_.find(client);
  if (found == clients_.end()) return;  // never welcomed, or sent away
  const std::string room = found->second.caller.room;
  Drop(client);
  presence_.Share(room);
  if (by_room_.count(room) != 0) AfterCommit(TellPresence(room));
}

void RoomHub::Joined(const std::string& room) {
  names_.erase(room);
  changed_.insert(room);
}

void RoomHub::Heard(const std::string& room, int64_t seq, EventRow::Kind kind) {
  rooms_->Heard(room, seq, kind);
  if (kind == EventRow::Kind::kJoin) names_.erase(room);
  if (kind == EventRow::Kind::kRemove) {
    // The removed member's clients here are told and sent away, as if the
    // removal had been made here.
    const Caller everything{room, "", true};
    for (const EventRow& e : rooms_->EventsAfter(everything, seq - 1, 1)) {
      if (e.seq == seq && e.kind == EventRow::Kind::kRemove) {
        AfterCommit([this, room, e] { Kick(room, e.member, e); });
      }
    }
  }
  changed_.insert(room);
}

void RoomHub::Release(const std::string& member) { rooms_->Release(member); }

void RoomHub::Forget() {
  rooms_->Forget();
  names_.clear();
  presence_.ForgetElsewhere();
  for (const auto& [room, clients] : by_room_) changed_.insert(room);
}

void RoomHub::RenewLeases() {
  rooms_->RenewLeases();
  for (const std::string& room :
       presence_.Renewed(std::chrono::steady_clock::now())) {
    AfterCommit(TellPresence(room));
  }
}

void RoomHub::HeardPresence(const std::string& from, const std::string& room,
                            bool game_master,
                            const std::vector<std::string>& members) {
  presence_.Heard(from, room, game_master, members,
                  std::chrono::steady_clock::now());
  AfterCommit(TellPresence(room));
}

void RoomHub::Clear() {
  clients_.clear();
  by_room_.clear();
  deferred_.clear();
  pump_.clear();
}

// Sends each client the next page of what it has not seen, unless a page
// is still on its way: then Drained brings it here again.  A client that
// reads slowly costs one page of memory, never the room's history.  The
// clients of a room are mostly at the same seq, so the events are read
// once for each seq they are at, and each event serialised once for those
// who see it whole and once for those who see a secret's marker.
void RoomHub::PumpRoom(const std::string& room,
                       const std::vector<ClientId>& clients) {
  struct Owed {
    Client* record;
    std::shared_ptr<ClientLink> link;
  };
  std::map<int64_t, std::vector<Owed>> by_cursor;
  for (ClientId id : clients) {
    Client& c = clients_.at(id);
    if (c.page_in_flight) continue;
    std::shared_ptr<ClientLink> link = c.link.lock();
    if (link == nullptr) continue;  // gone; its Leave is on its way
    by_cursor[c.cursor].push_back(Owed{&c, std::move(link)});
  }
  const Caller everything{room, "", true};
  for (const auto& [cursor, group] : by_cursor) {
    std::vector<EventRow> events =
        rooms_->EventsAfter(everything, cursor, kPageEvents);
    if (events.empty()) continue;
    std::vector<Message> whole, hidden;
    std::size_t bytes = 0;
    for (const EventRow& e : events) {
      if (bytes >= kPageBytes) break;
      const std::string& name =
          NameOf(e.room.empty() ? room : e.room, e.member);
      whole.push_back(Text(EventJson(e, name)));
      bytes += whole.back()->size();
      Caller nobody{room, "", false};
      hidden.push_back(
          Hidden(nobody, e)
              ? Text(EventJson(RoomService::VisibleTo(nobody, e), name))
              : whole.back());
    }
    const int64_t last = events[whole.size() - 1].seq;
    for (const Owed& owed : group) {
      std::vector<Message> page;
      page.reserve(whole.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        page.push_back(Hidden(owed.record->caller, events[i]) ? hidden[i]
                                                              : whole[i]);
      }
      owed.record->cursor = last;
      owed.record->page_in_flight = true;
      owed.link->SendPage(std::move(page));
    }
  }
}

void RoomHub::SendToRoom(const std::string& room, const Message& m) {
  auto found = by_room_.find(room);
  if (found == by_room_.end()) return;
  for (ClientId id : found->second) {
    if (auto link = clients_.at(id).link.lock()) link->Send(m);
  }
}

const std::string& RoomHub::NameOf(const std::string& room,
                                   const std::string& member) {
  static const std::string kNone;
  if (member.empty()) return kNone;
  auto& names = names_[room];
  auto found = names.find(member);
  if (found != names.end()) return found->second;
  Caller gm{room, "", true};
  for (const MemberRow& m : rooms_->Members(gm)) names[m.id] = m.name;
  found = names.find(member);
  return found == names.end() ? kNone : found->second;
}

void RoomHub::Drop(ClientId client) {
  auto found = clients_.find(client);
  if (found == clients_.end()) return;
  const Caller& caller = found->second.caller;
  presence_.Gone(caller.room, caller.member, caller.game_master);
  auto room = by_room_.find(caller.room);
  if (room != by_room_.end()) {
    room->second.erase(client);
    if (room->second.empty()) by_room_.erase(room);
  }
  pump_.erase(client);
  clients_.erase(found);
}

std::function<void()> RoomHub::TellPresence(const std::string& room) {
  auto found = by_room_.find(room);
  if (found == by_room_.end()) return [] {};
  Message json = Text(presence_.Json(room));
  std::vector<std::weak_ptr<ClientLink>> to;
  for (ClientId id : found->second) to.push_back(clients_.at(id).link);
  return [json, to] {
    for (const std::weak_ptr<ClientLink>& client : to) {
      if (auto link = client.lock()) link->Send(json);
    }
  };
}

// The removed member's clients get the event that removed them, then are
// closed: their token no longer opens the room.
void RoomHub::Kick(const std::string& room, const std::string& member,
                   const EventRow& event) {
  auto found = by_room_.find(room);
  if (found == by_room_.end()) return;
  std::vector<ClientId> removed;
  for (ClientId id : found->second) {
    const Caller& caller = clients_.at(id).caller;
    if (caller.member == member && !caller.game_master) removed.push_back(id);
  }
  for (ClientId id : removed) {
    if (auto link = clients_.at(id).link.lock()) {
      link->SendAndClose(EventJson(event, NameOf(room, member)));
    }
    Drop(id);
  }
  TellPresence(room)();  // this runs after the commit already
  presence_.Share(room);
}

}  // namespace server_internal
}  // namespace nuruka
