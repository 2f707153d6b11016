#include "table/room_hub.h"

#include <chrono>
#include <utility>

#include "table/http_util.h"
#include "table/paging.h"
#include "table/ws_session.h"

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

}  // namespace

RoomHub::RoomHub(RoomService* rooms, bool broadcast_only)
    : rooms_(rooms),
      broadcast_only_(broadcast_only),
      presence_([rooms](const std::string& room, bool game_master,
                        const std::vector<std::string>& members) {
        rooms->AnnouncePresence(room, game_master, members);  // if shared
      }) {}

void RoomHub::BeginBatch() { rooms_->BeginBatch(); }

void RoomHub::EndBatch() {
  const bool committed = rooms_->EndBatch();
  std::vector<Deferred> deferred;
  deferred.swap(deferred_);
  for (Deferred& d : deferred) (committed ? d.sent : d.failed)();
  // After a failed batch the store holds none of it, so what is read here
  // is only what was committed before: clients owed a page still get it.
  std::map<std::string, std::vector<Session>> by_room;
  for (const std::string& room : changed_) {
    auto found = hub_.find(room);
    if (found == hub_.end()) continue;
    for (const Session& s : found->second) pump_.insert(s);
  }
  changed_.clear();
  for (const Session& s : pump_) by_room[s->room()].push_back(s);
  pump_.clear();
  for (const auto& [room, sessions] : by_room) PumpRoom(room, sessions);
}

void RoomHub::AfterCommit(std::function<void()> sent,
                          std::function<void()> failed) {
  deferred_.push_back(Deferred{std::move(sent), std::move(failed)});
}

void RoomHub::AfterCommit(std::function<void()> sent) {
  deferred_.push_back(Deferred{sent, sent});
}

void RoomHub::Hello(const Session& s, const std::string& token,
                    int64_t after) {
  Caller caller;
  Refusal r = rooms_->Authenticate(s->room(), token, &caller);
  if (r != Refusal::kOk) {
    AfterCommit([s, r] { s->SendAndClose(RefusalJson(r)); });
    return;
  }
  s->caller = caller;
  s->authenticated = true;
  s->cursor = after;
  hub_[s->room()].insert(s);
  presence_.Connected(s->room(), caller.member, caller.game_master);
  AfterCommit([s, caller, name = rooms_->RoomName(caller.room)] {
    s->Send(WelcomeJson(caller.room, name, caller.member, caller.game_master));
    s->ReadNext();
  });
  AfterCommit(TellPresence(s->room()));
  presence_.Share(s->room());
  if (!broadcast_only_) pump_.insert(s);
}

void RoomHub::Handle(const Session& s, const ClientMessage& m, int tries) {
  if (!s->authenticated || s->kicked) return;
  if (broadcast_only_ && m.type == ClientMessage::Type::kLine) {
    Broadcast(s, m);
    return;
  }
  Refusal r = Refusal::kOk;
  EventRow event;
  switch (m.type) {
    case ClientMessage::Type::kHello:
      return;  // the session lets one through only
    case ClientMessage::Type::kLine: {
      std::vector<EventRow> events;
      r = rooms_->Line(s->caller, m.text, m.secret, &events);
      break;
    }
    case ClientMessage::Type::kReveal:
      r = rooms_->Reveal(s->caller, m.seq, &event);
      break;
    case ClientMessage::Type::kRemove:
      r = rooms_->Remove(s->caller, m.member, &event);
      break;
    case ClientMessage::Type::kClose:
      r = rooms_->Close(s->caller, &event);
      break;
    case ClientMessage::Type::kClientSeed: {
      std::vector<EventRow> events;
      r = rooms_->ClientSeed(s->caller, m.client_seed, &events);
      break;
    }
    case ClientMessage::Type::kNewSeed: {
      std::vector<EventRow> events;
      r = rooms_->NewSeed(s->caller, m.client_seed, &events);
      break;
    }
  }
  if (r == Refusal::kRunBusy && tries + 1 < kBusyTries) {
    // Nothing was done; the client hears nothing until it is.
    AfterCommit([s, m, tries] { s->HandleLater(m, tries + 1, kBusyRetry); });
    return;
  }
  const bool kick = m.type == ClientMessage::Type::kRemove && r == Refusal::kOk;
  const std::string member = m.member;
  // Whatever was committed reaches every client of the room, from the
  // store, in seq order (a refused line may still have started a run).
  changed_.insert(s->room());
  AfterCommit(
      [this, s, r, kick, member, event] {
        if (kick) Kick(s->room(), member, event);
        if (r != Refusal::kOk) s->Send(RefusalJson(r));
        if (!s->kicked) s->ReadNext();
      },
      [s] {
        s->Send(RefusalJson(Refusal::kStoreFailed));
        s->ReadNext();
      });
}

void RoomHub::Drained(const Session& s) {
  s->page_in_flight = false;
  if (!s->kicked) pump_.insert(s);
}

void RoomHub::Leave(const Session& s) {
  pump_.erase(s);
  auto room = hub_.find(s->room());
  if (room == hub_.end()) return;
  if (room->second.erase(s) == 0) return;  // kicked: told already
  presence_.Gone(s->room(), s->caller.member, s->caller.game_master);
  presence_.Share(s->room());
  if (room->second.empty()) {
    hub_.erase(room);
    return;
  }
  AfterCommit(TellPresence(s->room()));
}

void RoomHub::Joined(const std::string& room) {
  names_.erase(room);
  changed_.insert(room);
}

void RoomHub::Heard(const std::string& room, int64_t seq,
                    EventRow::Kind kind) {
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
  for (const auto& [room, sessions] : hub_) changed_.insert(room);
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
  hub_.clear();
  deferred_.clear();
  pump_.clear();
}

// Sends each session the next page of what it has not seen, unless a page
// is still on its way: then Drained brings it here again.  A client that
// reads slowly costs one page of memory, never the room's history.  The
// sessions of a room are mostly at the same seq, so the events are read
// once for each seq they are at, and each event serialised once for those
// who see it whole and once for those who see a secret's marker.
void RoomHub::PumpRoom(const std::string& room,
                       const std::vector<Session>& sessions) {
  if (broadcast_only_) return;
  std::map<int64_t, std::vector<Session>> by_cursor;
  for (const Session& s : sessions) {
    if (s->page_in_flight || s->kicked || !s->authenticated) continue;
    by_cursor[s->cursor].push_back(s);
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
      whole.push_back(std::make_shared<const std::string>(EventJson(e, name)));
      bytes += whole.back()->size();
      Caller nobody{room, "", false};
      hidden.push_back(
          Hidden(nobody, e)
              ? std::make_shared<const std::string>(
                    EventJson(RoomService::VisibleTo(nobody, e), name))
              : whole.back());
    }
    const int64_t last = events[whole.size() - 1].seq;
    for (const Session& s : group) {
      std::vector<Message> page;
      page.reserve(whole.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        page.push_back(Hidden(s->caller, events[i]) ? hidden[i] : whole[i]);
      }
      s->cursor = last;
      s->page_in_flight = true;
      s->SendPage(std::move(page));
    }
  }
}

std::function<void()> RoomHub::TellPresence(const std::string& room) {
  auto found = hub_.find(room);
  if (found == hub_.end()) return [] {};
  auto json = std::make_shared<const std::string>(presence_.Json(room));
  std::vector<Session> to;
  for (const auto& s : found->second) {
    if (!s->kicked) to.push_back(s);
  }
  return [json, to] {
    for (const Session& s : to) s->Send(json);
  };
}

// The removed member's clients get the event that removed them, then are
// closed: their token no longer opens the room.
void RoomHub::Kick(const std::string& room, const std::string& member,
                   const EventRow& event) {
  auto found = hub_.find(room);
  if (found == hub_.end()) return;
  for (auto it = found->second.begin(); it != found->second.end();) {
    const auto& s = *it;
    if (s->caller.member == member && !s->caller.game_master) {
      s->kicked = true;
      presence_.Gone(room, s->caller.member, s->caller.game_master);
      pump_.erase(s);
      s->SendAndClose(EventJson(event, NameOf(room, member)));
      it = found->second.erase(it);
    } else {
      ++it;
    }
  }
  TellPresence(room)();  // this runs after the commit already
  presence_.Share(room);
}

// The benchmark's mode: the line as it came, with no output, to everyone in
// the room, serialised once.
void RoomHub::Broadcast(const Session& from, const ClientMessage& m) {
  EventRow e;
  e.seq = ++broadcast_seq_[from->room()];
  e.room = from->room();
  e.kind = EventRow::Kind::kLine;
  e.member = from->caller.member;
  e.line = m.text;
  auto json = std::make_shared<const std::string>(
      EventJson(e, NameOf(from->room(), e.member)));
  AfterCommit([this, from, json] {
    auto found = hub_.find(from->room());
    if (found != hub_.end()) {
      for (const Session& s : found->second) s->Send(json);
    }
    from->ReadNext();
  });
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

}  // namespace server_internal
}  // namespace nuruka
