// Tested by room_service_test.cc.
//
// Limits that are decided here (see also TableLimits):
//  - Work: a typed line that asks for more than limits.max_line_work (dice
//    rolled plus one per command, counted before it runs: line_work.h) is
//    refused with kTooMuchWork and never reaches the run.
//  - Files: a member whose files already hold limits.max_files_bytes or
//    more can run no more lines (kFilesFull).  The line that passes the
//    bound is still run and committed whole, so the stored files stay
//    exactly the run's files; what one line adds is bounded by the work
//    bound (about 4 MB at the default bound: line_work.h), so the files
//    never hold much more than the limit.
//  - Output: the event carries at most limits.max_output_bytes of UTF-8,
//    cut at a character's end, with output_cut set; the play log keeps all.
//  - Rate: at most limits.lines_per_window lines per member in any
//    window_seconds, counted whether the line is then run or refused.
#include "front/table/room_service.h"

#include <algorithm>
#include <utility>

#include "front/reading/utf8.h"
#include "front/table/line_work.h"
#include "front/table/member_run.h"
#include "front/table/tokens.h"
#include "front/utf8/cp932_stream.h"
#include "front/utf8/typed_line.h"

namespace nuruka {
namespace {

// A name: UTF-8, 1 to max_bytes bytes, no control character (C0, DEL or
// C1), since names are shown to everyone in the room.
bool GoodName(const std::string& name, std::size_t max_bytes) {
  if (name.empty() || name.size() > max_bytes) return false;
  std::string_view rest(name);
  while (!rest.empty()) {
    const Utf8Char c = FirstUtf8Char(rest);
    if (c.kind != Utf8Char::Kind::kChar) return false;
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return false;
    rest.remove_prefix(c.size);
  }
  return true;
}

// The end of the last whole UTF-8 character within the first `max` bytes.
std::size_t Utf8Cut(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return end;
}

// What a line showed, in UTF-8, cut to `max` bytes.  Only the first `max`
// CP932 bytes are converted: a character never takes fewer bytes in UTF-8.
std::string OutputUtf8(const std::string& cp932, std::size_t max, bool* cut) {
  std::string utf8;
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  if (stream == nullptr) return utf8;
  const std::size_t take = std::min(cp932.size(), max);
  stream->Feed(cp932.data(), take, &utf8);
  if (take == cp932.size()) stream->Finish(&utf8);
  const std::size_t end = Utf8Cut(utf8, max);
  *cut = take < cp932.size() || end < utf8.size();
  utf8.resize(end);
  return utf8;
}

// Members no longer removed, without their token hashes.
std::vector<MemberRow> Present(std::vector<MemberRow> members) {
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const MemberRow& m) { return m.removed; }),
                members.end());
  return members;
}

const MemberRow* FindMember(const std::vector<MemberRow>& members,
                            const std::string& id) {
  for (const MemberRow& m : members) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace

const char* RefusalCode(Refusal r) {
  switch (r) {
    case Refusal::kOk: return "ok";
    case Refusal::kNoSuchRoom: return "no_such_room";
    case Refusal::kBadToken: return "bad_token";
    case Refusal::kNotGameMaster: return "not_game_master";
    case Refusal::kRoomClosed: return "room_closed";
    case Refusal::kTooManyRooms: return "too_many_rooms";
    case Refusal::kTooManyMembers: return "too_many_members";
    case Refusal::kBadName: return "bad_name";
    case Refusal::kBadLine: return "bad_line";
    case Refusal::kRateLimited: return "rate_limited";
    case Refusal::kTooMuchWork: return "too_much_work";
    case Refusal::kFilesFull: return "files_full";
    case Refusal::kNoSuchEvent: return "no_such_event";
    case Refusal::kNoSuchMember: return "no_such_member";
    case Refusal::kStoreFailed: return "store_failed";
  }
  return "unknown";
}

const char* RefusalMessage(Refusal r) {
  switch (r) {
    case Refusal::kOk: return "Done.";
    case Refusal::kNoSuchRoom: return "There is no such room.";
    case Refusal::kBadToken: return "The token is not valid for this room.";
    case Refusal::kNotGameMaster:
      return "Only the game master may do that.";
    case Refusal::kRoomClosed: return "The room is closed.";
    case Refusal::kTooManyRooms:
      return "The server holds as many rooms as it may.";
    case Refusal::kTooManyMembers:
      return "The room holds as many members as it may.";
    case Refusal::kBadName:
      return "A name is 1 to 64 bytes of UTF-8 without control characters, "
             "and not the name of another member.";
    case Refusal::kBadLine:
      return "The line is too long, holds a control character, or holds a "
             "character that Shift-JIS cannot hold.";
    case Refusal::kRateLimited:
      return "Too many lines in a short time: wait a few seconds.";
    case Refusal::kTooMuchWork:
      return "The line asks for too much at once: a line may roll up to "
             "about a million dice, counting every line a replay may run.";
    case Refusal::kFilesFull:
      return "Your files (play logs, Locked.dat, memory files) are full: no "
             "more lines can be run.";
    case Refusal::kNoSuchEvent: return "There is no such secret line.";
    case Refusal::kNoSuchMember: return "There is no such member.";
    case Refusal::kStoreFailed:
      return "The server could not save this: nothing was done.";
  }
  return "Refused.";
}

RoomService::RoomService(TableStore* store, Clock* clock, TableLimits limits)
    : store_(store),
      clock_(clock),
      limits_(limits),
      encoder_(TypedLineEncoder::Create()) {}

RoomService::~RoomService() = default;

// Each call still commits on its own; grouping is the store's to do.
void RoomService::BeginBatch() {}
bool RoomService::EndBatch() { return true; }

void RoomService::Restore() {
  runs_.clear();
  for (const RoomRow& room : store_->AllRooms()) {
    if (room.closed) continue;
    for (const MemberRow& member : Present(store_->Members(room.id))) {
      RunOf(member.id);
    }
  }
}

Refusal RoomService::CreateRoom(const std::string& name, NewRoom* out) {
  if (!GoodName(name, limits_.max_name_bytes)) return Refusal::kBadName;
  if (store_->CountRooms() >= limits_.max_rooms) return Refusal::kTooManyRooms;
  RoomRow row;
  row.id = NewId();
  row.name = name;
  const std::string gm_token = NewToken();
  const std::string invite_token = NewToken();
  row.gm_token_hash = HashToken(gm_token);
  row.invite_token_hash = HashToken(invite_token);
  row.created = clock_->Now();
  if (!store_->AddRoom(row)) return Refusal::kStoreFailed;
  *out = NewRoom{row.id, gm_token, invite_token};
  return Refusal::kOk;
}

Refusal RoomService::Join(const std::string& room,
                          const std::string& invite_token,
                          const std::string& name, NewMember* out) {
  const std::optional<RoomRow> found = store_->FindRoom(room);
  if (!found) return Refusal::kNoSuchRoom;
  if (!SameHash(HashToken(invite_token), found->invite_token_hash)) {
    return Refusal::kBadToken;
  }
  if (found->closed) return Refusal::kRoomClosed;
  if (!GoodName(name, limits_.max_name_bytes)) return Refusal::kBadName;
  const std::vector<MemberRow> members = Present(store_->Members(room));
  for (const MemberRow& m : members) {
    if (m.name == name) return Refusal::kBadName;
  }
  if (static_cast<int64_t>(members.size()) >= limits_.max_members) {
    return Refusal::kTooManyMembers;
  }
  MemberRow row;
  row.id = NewId();
  row.room = room;
  row.name = name;
  const std::string token = NewToken();
  row.token_hash = HashToken(token);
  row.joined = clock_->Now();
  if (!store_->AddMember(row)) return Refusal::kStoreFailed;
  EventRow event;
  event.room = room;
  event.kind = EventRow::Kind::kJoin;
  event.member = row.id;
  event.text = name;
  event.time = row.joined;
  if (store_->Append(event, TableStore::Change{}) == 0) {
    return Refusal::kStoreFailed;
  }
  *out = NewMember{row.id, token};
  return Refusal::kOk;
}

Refusal RoomService::Authenticate(const std::string& room,
                                  const std::string& token, Caller* caller) {
  const std::optional<RoomRow> found = store_->FindRoom(room);
  if (!found) return Refusal::kNoSuchRoom;
  const std::string hash = HashToken(token);
  if (SameHash(hash, found->gm_token_hash)) {
    *caller = Caller{room, "", true};
    return Refusal::kOk;
  }
  for (const MemberRow& m : Present(store_->Members(room))) {
    if (SameHash(hash, m.token_hash)) {
      *caller = Caller{room, m.id, false};
      return Refusal::kOk;
    }
  }
  return Refusal::kBadToken;
}

Refusal RoomService::Check(const Caller& caller, RoomRow* room) {
  std::optional<RoomRow> found = store_->FindRoom(caller.room);
  if (!found) return Refusal::kNoSuchRoom;
  *room = std::move(*found);
  if (caller.game_master) return Refusal::kOk;
  const std::vector<MemberRow> members = Present(store_->Members(caller.room));
  if (FindMember(members, caller.member) == nullptr) return Refusal::kBadToken;
  return Refusal::kOk;
}

bool RoomService::WithinRate(const std::string& member) {
  const int64_t now = clock_->Now();
  std::deque<int64_t>& times = recent_[member];
  while (!times.empty() && times.front() <= now - limits_.window_seconds) {
    times.pop_front();
  }
  if (static_cast<int64_t>(times.size()) >= limits_.lines_per_window) {
    return false;
  }
  times.push_back(now);
  return true;
}

Refusal RoomService::Encode(const std::string& utf8, std::string* cp932) {
  if (utf8.size() > limits_.max_line_bytes || encoder_ == nullptr) {
    return Refusal::kBadLine;
  }
  // One typed line: a newline or another control character would be typed
  // as more than one line, or mean nothing on a console.  A tab is typed.
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return Refusal::kBadLine;
  }
  std::string why;
  if (!encoder_->Encode(utf8, cp932, &why)) return Refusal::kBadLine;
  cp932->push_back('\n');
  return Refusal::kOk;
}

MemberRun* RoomService::RunOf(const std::string& member) {
  auto found = runs_.find(member);
  if (found != runs_.end()) return found->second.get();
  const std::optional<RunRow> row = store_->LatestRun(member);
  if (!row || row->ended) return nullptr;
  auto run = std::make_unique<MemberRun>(*row, clock_);
  MemberRun* raw = run.get();
  runs_[member] = std::move(run);
  return raw;
}

Refusal RoomService::StartRun(const Caller& caller,
                              std::vector<EventRow>* events) {
  runs_.erase(caller.member);
  RunRow row;
  row.member = caller.member;
  row.seed = NewSeed();
  row.start_time = clock_->Now();
  row.files_at_start = store_->Files(caller.member);
  row.id = store_->AddRun(row);
  if (row.id == 0) return Refusal::kStoreFailed;
  MemberRun::Step start;
  auto run = std::make_unique<MemberRun>(row, clock_, &start);
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kRunStart;
  event.member = caller.member;
  event.text = run->play_log();
  event.time = row.start_time;
  TableStore::Change change;
  change.files = std::move(start.files);
  change.run_id = row.id;
  change.run_ended = start.ended;
  event.seq = store_->Append(event, change);
  // Without its event the run would differ from the store's: a later line
  // rebuilds it from the store instead.
  if (event.seq == 0) return Refusal::kStoreFailed;
  runs_[caller.member] = std::move(run);
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::Line(const Caller& caller, const std::string& utf8,
                          bool secret, std::vector<EventRow>* events) {
  if (caller.game_master) return Refusal::kNoSuchMember;
  RoomRow room;
  Refusal refusal = Check(caller, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (room.closed) return Refusal::kRoomClosed;
  if (!WithinRate(caller.member)) return Refusal::kRateLimited;
  std::string cp932;
  refusal = Encode(utf8, &cp932);
  if (refusal != Refusal::kOk) return refusal;

  // A line after the run's end goes to a new run, which starts clean on
  // the member's files: judge the line by that run.
  MemberRun* run = RunOf(caller.member);
  if (run != nullptr && run->ended()) run = nullptr;
  RunState state;
  std::map<std::string, std::string> stored;
  std::size_t files_bytes = 0;
  if (run != nullptr) {
    state = run->state();
    files_bytes = run->files_bytes();
  } else {
    stored = store_->Files(caller.member);
    state.files = &stored;
    for (const auto& [name, bytes] : stored) {
      files_bytes += name.size() + bytes.size();
    }
  }
  if (files_bytes >= limits_.max_files_bytes) return Refusal::kFilesFull;
  if (LineWork(cp932, state) > limits_.max_line_work) {
    return Refusal::kTooMuchWork;
  }
  if (run == nullptr) {
    refusal = StartRun(caller, events);
    if (refusal != Refusal::kOk) return refusal;
    run = runs_[caller.member].get();
  }

  MemberRun::Step step = run->Feed(cp932);
  EventRow event;
  event.room = caller.room;
  event.kind = EventRow::Kind::kLine;
  event.member = caller.member;
  event.secret = secret;
  event.line = utf8;
  event.output =
      OutputUtf8(step.output, limits_.max_output_bytes, &event.output_cut);
  event.time = clock_->Now();
  TableStore::Change change;
  change.files = std::move(step.files);
  change.run_id = run->id();
  change.fed_line = cp932;
  change.run_ended = step.ended;
  event.seq = store_->Append(event, change);
  if (event.seq == 0) {
    runs_.erase(caller.member);  // rebuilt from the store, without the line
    return Refusal::kStoreFailed;
  }
  events->push_back(std::move(event));
  return Refusal::kOk;
}

Refusal RoomService::Reveal(const Caller& gm, int64_t seq, EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (seq < 1) return Refusal::kNoSuchEvent;
  const std::vector<EventRow> found = store_->EventsAfter(gm.room, seq - 1, 1);
  if (found.empty() || found[0].seq != seq ||
      found[0].kind != EventRow::Kind::kLine || !found[0].secret) {
    return Refusal::kNoSuchEvent;
  }
  // The reveal carries the line whole, in the name of the member who typed
  // it, for everyone.
  EventRow reveal = found[0];
  reveal.seq = 0;
  reveal.kind = EventRow::Kind::kReveal;
  reveal.secret = false;
  reveal.ref = seq;
  reveal.time = clock_->Now();
  reveal.seq = store_->Append(reveal, TableStore::Change{});
  if (reveal.seq == 0) return Refusal::kStoreFailed;
  *event = std::move(reveal);
  return Refusal::kOk;
}

Refusal RoomService::Remove(const Caller& gm, const std::string& member,
                            EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (FindMember(Present(store_->Members(gm.room)), member) == nullptr) {
    return Refusal::kNoSuchMember;
  }
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kRemove;
  row.member = member;
  row.time = clock_->Now();
  TableStore::Change change;
  change.remove_member = true;
  row.seq = store_->Append(row, change);
  if (row.seq == 0) return Refusal::kStoreFailed;
  runs_.erase(member);
  recent_.erase(member);
  *event = std::move(row);
  return Refusal::kOk;
}

Refusal RoomService::Close(const Caller& gm, EventRow* event) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  if (room.closed) return Refusal::kRoomClosed;
  EventRow row;
  row.room = gm.room;
  row.kind = EventRow::Kind::kClose;
  row.time = clock_->Now();
  TableStore::Change change;
  change.close_room = true;
  row.seq = store_->Append(row, change);
  if (row.seq == 0) return Refusal::kStoreFailed;
  for (const MemberRow& m : store_->Members(gm.room)) {
    runs_.erase(m.id);
    recent_.erase(m.id);
  }
  *event = std::move(row);
  return Refusal::kOk;
}

EventRow RoomService::VisibleTo(const Caller& viewer, const EventRow& event) {
  EventRow seen = event;
  if (event.kind == EventRow::Kind::kLine && event.secret &&
      !viewer.game_master && viewer.member != event.member) {
    seen.line.clear();
    seen.output.clear();
    seen.output_cut = false;
  }
  return seen;
}

std::vector<EventRow> RoomService::EventsAfter(const Caller& viewer,
                                               int64_t after, int limit) {
  RoomRow room;
  if (Check(viewer, &room) != Refusal::kOk) return {};
  std::vector<EventRow> events = store_->EventsAfter(viewer.room, after, limit);
  for (EventRow& event : events) event = VisibleTo(viewer, event);
  return events;
}

std::vector<MemberRow> RoomService::Members(const Caller& caller) {
  RoomRow room;
  if (Check(caller, &room) != Refusal::kOk) return {};
  std::vector<MemberRow> members = store_->Members(caller.room);
  for (MemberRow& m : members) m.token_hash.clear();
  return members;
}

Refusal RoomService::MemberFiles(const Caller& gm, const std::string& member,
                                 std::map<std::string, std::string>* files) {
  if (!gm.game_master) return Refusal::kNotGameMaster;
  RoomRow room;
  const Refusal refusal = Check(gm, &room);
  if (refusal != Refusal::kOk) return refusal;
  // A removed member's files stay: the game master may still want them.
  if (FindMember(store_->Members(gm.room), member) == nullptr) {
    return Refusal::kNoSuchMember;
  }
  *files = store_->Files(member);
  return Refusal::kOk;
}

}  // namespace nuruka
