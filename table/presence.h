// Presence: who is connected to each room, here and at the other processes
// sharing the store (RoomService::ShareStore), and the presence message
// that tells a room's clients so (protocol.h PresenceJson).
//
// Here: every client the hub has welcomed, until it leaves or is sent
// away; a member with several clients (pages) counts once.  Elsewhere: what
// each other process last said of a room.  A process says it when that
// changes and again every kRepeatEvery renewals, and this one forgets what
// a process has not said for kForgotten: it may have died, and its clients
// with it.  Presence is not stored (the store only carries it between
// processes) and is not an event: it has no seq.
//
// Engine thread only, like the hub that owns it (room_hub.h).  Tested by
// presence_test.cc.
#ifndef NURUKA_TABLE_PRESENCE_H_
#define NURUKA_TABLE_PRESENCE_H_

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nuruka {
namespace server_internal {

class Presence {
 public:
  using Time = std::chrono::steady_clock::time_point;
  // Tells the other processes who is connected to `room` here
  // (RoomService::AnnouncePresence); nobody is no game master and no
  // members.
  using Announce = std::function<void(const std::string& room, bool game_master,
                                      const std::vector<std::string>& members)>;

  // Renewals come every second or so (ServerOptions::lease_renewal): each
  // process says again who is connected to it every kRepeatEvery of them,
  // so that kForgotten passes only when a process has missed several.
  static constexpr int kRepeatEvery = 5;
  static constexpr std::chrono::seconds kForgotten{15};

  explicit Presence(Announce announce);
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // A client of `member`, or of the game master, connected to `room` here;
  // one that did has gone.  Neither tells anyone: Share does.
  void Connected(const std::string& room, const std::string& member,
                 bool game_master);
  void Gone(const std::string& room, const std::string& member,
            bool game_master);

  // Tells the other processes who is connected to `room` here now.
  void Share(const std::string& room);

  // The presence message of `room`: everyone connected to it here or at
  // another process, each member once.
  std::string Json(const std::string& room) const;

  // `from`, another process, says at `now` who is connected to `room` there;
  // nobody there forgets it at once.
  void Heard(const std::string& from, const std::string& room, bool game_master,
             const std::vector<std::string>& members, Time now);

  // A lease renewal at `now`.  Every kRepeatEvery-th shares every room
  // that has clients here, and forgets what a process has not said for
  // kForgotten; returns the rooms whose presence that changed, in order.
  std::vector<std::string> Renewed(Time now);

  // What other processes said may have gone unheard: forgets it all (they
  // say it again within kRepeatEvery renewals).
  void ForgetElsewhere() { elsewhere_.clear(); }

 private:
  // The clients connected to a room here: the game master's, and each
  // member's, counted.
  struct Here {
    int game_masters = 0;
    std::map<std::string, int> members;
  };
  // What another process last said of a room.
  struct Elsewhere {
    bool game_master = false;
    std::set<std::string> members;
    Time heard;
  };

  const Announce announce_;
  std::map<std::string, Here> here_;  // rooms with clients here only
  // By room, then by process.
  std::map<std::string, std::map<std::string, Elsewhere>> elsewhere_;
  int renewals_ = 0;  // since the last that shared
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_PRESENCE_H_
