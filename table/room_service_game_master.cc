// The game master's commands: a secret shown to everyone, a member removed,
// the room closed, and the room's export and a member's files downloaded.
//
// Tested by room_service_test.cc; the export also by
// room_server_export_test.cc and shared_store_export_test.cc.
#include "table/room_service.h"

#include <set>
#include <utility>

#include "table/member_run.h"
#include "table/room_export.h"

namespace nuruka {

Refusal RoomService::Reveal(const Caller& gm, int64_t seq, EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (seq < 1) return Refusal::kNoSuchEvent;
  const std::vector<EventRow> found = Events(gm.room, seq - 1, 1, true);
  if (found.empty() || found[0].seq != seq ||
      found[0].kind != EventRow::Kind::kLine || !found[0].secret) {
    return Refusal::kNoSuchEvent;
  }
  // The reveal carries the line whole with its salt, in the name of the
  // member who typed it, for everyone: whoever holds the line's seal can
  // open it.
  EventRow reveal = found[0];
  reveal.seq = 0;
  reveal.kind = EventRow::Kind::kReveal;
  reveal.secret = false;
  reveal.ref = seq;
  reveal.run = 0;
  reveal.commitment.clear();
  reveal.client_seed.clear();
  reveal.time = clock_->Now();
  if (AppendEvent(&reveal, TableStore::Change{}) == 0) {
    return Refusal::kStoreFailed;
  }
  std::vector<EventRow> seeds;  // they reach the clients from the store
  const Refusal shown = RevealSecretSeed(gm, found[0], &seeds);
  *event = std::move(reveal);
  return shown;
}

Refusal RoomService::Remove(const Caller& gm, const std::string& member,
                            EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  const MemberRow* found = RoomOf(gm.room)->Member(member);
  if (found == nullptr || found->removed) return Refusal::kNoSuchMember;
  if (EndRuns(gm.room, {member}) != Refusal::kOk) return Refusal::kStoreFailed;
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kRemove;
  row.member = member;
  row.time = clock_->Now();
  TableStore::Change change;
  change.remove_member = true;
  RoomChanged(gm.room);
  if (AppendEvent(&row, std::move(change)) == 0) return Refusal::kStoreFailed;
  runs_.Drop(member);
  if (batch_) {
    batch_gone_.push_back(member);
  } else {
    rate_.Forget(member);
  }
  *event = std::move(row);
  return Refusal::kOk;
}

Refusal RoomService::Close(const Caller& gm, bool reveal_secrets,
                           EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (room.closed) return Refusal::kRoomClosed;
  if (reveal_secrets && RevealAllSecrets(gm) != Refusal::kOk) {
    return Refusal::kStoreFailed;
  }
  const std::vector<MemberRow> members = RoomOf(gm.room)->members;
  std::vector<std::string> present;
  for (const MemberRow& m : Present(members)) present.push_back(m.id);
  if (EndRuns(gm.room, present) != Refusal::kOk) return Refusal::kStoreFailed;
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kClose;
  row.time = clock_->Now();
  TableStore::Change change;
  change.close_room = true;
  RoomChanged(gm.room);
  if (AppendEvent(&row, std::move(change)) == 0) return Refusal::kStoreFailed;
  for (const MemberRow& m : members) {
    runs_.Drop(m.id);
    if (batch_) {
      batch_gone_.push_back(m.id);
    } else {
      rate_.Forget(m.id);
    }
  }
  *event = std::move(row);
  return Refusal::kOk;
}

Refusal RoomService::RevealAllSecrets(const Caller& gm) {
  std::vector<int64_t> secret;
  std::set<int64_t> revealed;
  constexpr int kPage = 512;
  for (int64_t after = 0;;) {
    const std::vector<EventRow> page = Events(gm.room, after, kPage, true);
    for (const EventRow& e : page) {
      if (e.kind == EventRow::Kind::kLine && e.secret) secret.push_back(e.seq);
      if (e.kind == EventRow::Kind::kReveal) revealed.insert(e.ref);
    }
    if (page.size() < static_cast<std::size_t>(kPage)) break;
    after = page.back().seq;
  }
  for (int64_t seq : secret) {
    if (revealed.count(seq) != 0) continue;
    EventRow shown;
    const Refusal refusal = Reveal(gm, seq, &shown);
    if (refusal != Refusal::kOk) return refusal;
  }
  return Refusal::kOk;
}

Refusal RoomService::EndRuns(const std::string& room,
                             const std::vector<std::string>& members) {
  std::vector<EventRow> events;  // they reach the clients from the store
  for (const std::string& member : members) {
    // The member's run ends here, wherever it was running: the lease is
    // taken from its holder, whose later writes for it are refused.
    const Refusal held = HoldRun(Caller{room, member, false}, true);
    if (held != Refusal::kOk) return held;
    MemberRun* run = runs_.Get(member);
    if (run == nullptr || run->ended()) continue;
    const Refusal refusal = RevealSeed(Caller{room, member, false}, true,
                                       &events);
    if (refusal != Refusal::kOk) return refusal;
  }
  return Refusal::kOk;
}

Refusal RoomService::Export(const Caller& gm, fair::Export* out) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // The store's, as committed: the export is what anyone can check.
  return BuildRoomExport(store_, room, RoomOf(gm.room)->members,
                         static_cast<int64_t>(limits_.max_output_bytes), key_,
                         out)
             ? Refusal::kOk
             : Refusal::kStoreFailed;
}

Refusal RoomService::MemberFiles(const Caller& gm, const std::string& member,
                                 std::map<std::string, std::string>* files) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // A removed member's files stay: the game master may still want them.
  if (RoomOf(gm.room)->Member(member) == nullptr) {
    return Refusal::kNoSuchMember;
  }
  *files = store_->Files(member);
  return Refusal::kOk;
}

}  // namespace nuruka
