// RoomService: the rooms of nuruka-table: who may come in, each member's
// own run of nuruka, and who sees what.
//
// A member's line runs in that member's run (member_run.h), the same engine
// as the console program's, with its own files; the event that holds the
// line and its output is committed to the store before it is handed back
// for sending.  A secret line is seen whole by its sender and the game
// master only; the others see that a secret roll was made.  Nothing here
// touches the network: the server (server.h) calls in from one thread and
// sends what comes back.
#ifndef NURUKA_FRONT_TABLE_ROOM_SERVICE_H_
#define NURUKA_FRONT_TABLE_ROOM_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "front/table/store.h"
#include "platform/clock.h"

namespace nuruka {

class MemberRun;
class TypedLineEncoder;

// Bounds on everything a caller can make the server hold or do.
struct TableLimits {
  int64_t max_rooms = 1000;
  int max_members = 50;             // per room, the GM not counted
  std::size_t max_name_bytes = 64;  // UTF-8, room and member names
  std::size_t max_line_bytes = 1024;  // UTF-8 as sent; nuruka cuts at 255
  std::size_t max_output_bytes = 64 * 1024;  // of one line, as broadcast
  std::size_t max_files_bytes = 16 * 1024 * 1024;  // a member's files
  int lines_per_window = 20;        // per member, rate limit
  int64_t window_seconds = 10;
  // The work one typed line may ask for: dice rolled, plus one per command
  // (line_work.h).  It bounds the line's time and what it adds to the
  // member's files as well.
  uint64_t max_line_work = 1000000;
};

// Why a call was refused; kOk when it was not.  The server turns these into
// its error codes (doc/table-api.md).
enum class Refusal {
  kOk,
  kNoSuchRoom,
  kBadToken,        // unknown, removed, or for another room
  kNotGameMaster,
  kRoomClosed,
  kTooManyRooms,
  kTooManyMembers,
  kBadName,         // empty, too long, or not UTF-8
  kBadLine,         // too long, or a character CP932 cannot hold
  kRateLimited,
  kTooMuchWork,     // the line would roll more than a line may
  kFilesFull,       // the member's files would pass max_files_bytes
  kNoSuchEvent,     // reveal of something that is no secret line
  kNoSuchMember,
  kStoreFailed,
};
const char* RefusalCode(Refusal r);     // "bad_token", ...
const char* RefusalMessage(Refusal r);  // one English sentence

// Who is calling, once their token has been checked.
struct Caller {
  std::string room;
  std::string member;  // "" for the game master
  bool game_master = false;
};

class RoomService {
 public:
  // `store` and `clock` must outlive the service.
  RoomService(TableStore* store, Clock* clock, TableLimits limits);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Rebuilds every member's run from the store, after a restart.
  void Restore();

  // Group commit.  Between BeginBatch and EndBatch every call that commits
  // (CreateRoom, Join, Line, Reveal, Remove, Close) writes into one
  // transaction, so many lines cost one sync of the disk.  What those calls
  // hand back is not yet durable: send nothing of it before EndBatch has
  // returned true.  On false nothing of the batch is in the store, the runs
  // it touched are rebuilt from the store when next used, and every call of
  // the batch is to be answered kStoreFailed.  Outside a batch each call is
  // its own transaction.
  void BeginBatch();
  bool EndBatch();

  struct NewRoom {
    std::string room;
    std::string gm_token;
    std::string invite_token;
  };
  Refusal CreateRoom(const std::string& name, NewRoom* out);

  struct NewMember {
    std::string member;
    std::string token;
  };
  Refusal Join(const std::string& room, const std::string& invite_token,
               const std::string& name, NewMember* out);

  // Checks `token` against the room's GM token and its members' tokens.
  Refusal Authenticate(const std::string& room, const std::string& token,
                       Caller* caller);

  // Runs `utf8` (one typed line, converted as nuruka-utf8 converts) in the
  // caller's run: a new run first if there is none or the last has ended.
  // The events committed (a run start, then the line) are appended to
  // *events whole; send each through VisibleTo.  The GM has no run
  // (kNoSuchMember).
  Refusal Line(const Caller& caller, const std::string& utf8, bool secret,
               std::vector<EventRow>* events);

  Refusal Reveal(const Caller& gm, int64_t seq, EventRow* event);
  Refusal Remove(const Caller& gm, const std::string& member, EventRow* event);
  Refusal Close(const Caller& gm, EventRow* event);

  // What `viewer` may see of `event`: another member's secret line loses its
  // line and output (secret stays true).  A reveal is an event of its own
  // that carries them, for everyone.
  static EventRow VisibleTo(const Caller& viewer, const EventRow& event);

  // The events after `after` as `viewer` may see them, at most `limit`;
  // none for a caller removed meanwhile.
  std::vector<EventRow> EventsAfter(const Caller& viewer, int64_t after,
                                    int limit);

  // The room's members, removed ones included, without their token hashes.
  std::vector<MemberRow> Members(const Caller& caller);

  // The game master's downloads.
  Refusal MemberFiles(const Caller& gm, const std::string& member,
                      std::map<std::string, std::string>* files);

 private:
  // The caller's room, if it exists, and whether the caller is still in it
  // (a removed member's Caller is refused at once).
  Refusal Check(const Caller& caller, RoomRow* room);
  // Counts a line against the member's rate limit.
  bool WithinRate(const std::string& member);
  // Turns the typed line into the CP932 bytes the run is fed.
  Refusal Encode(const std::string& utf8, std::string* cp932);
  // The member's run, rebuilt from the store if need be; null if none runs.
  MemberRun* RunOf(const std::string& member);
  // Starts a new run for the member and commits its kRunStart event.
  Refusal StartRun(const Caller& caller, std::vector<EventRow>* events);

  TableStore* store_;
  Clock* clock_;
  TableLimits limits_;
  std::map<std::string, std::unique_ptr<MemberRun>> runs_;  // by member
  // The times of each member's recent lines, for the rate limit.
  std::map<std::string, std::deque<int64_t>> recent_;
  std::unique_ptr<TypedLineEncoder> encoder_;  // null without iconv CP932
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_ROOM_SERVICE_H_
