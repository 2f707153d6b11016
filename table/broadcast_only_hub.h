// BroadcastOnlyHub: the hub of the load benchmark's mode
// (ServerOptions::bench_broadcast_only, bench/table_load.sh), never of
// play.  A line is neither run nor stored: it is numbered by room and sent
// to the room's clients as it came, with no output, serialised once, and
// nothing is sent from the store (a client's hello brings no history).
// What the benchmark measures against the real hub is then what the dice
// and the store cost.  Everything else (hello, presence, the other
// messages) is the real hub's.  The server makes one in place of a RoomHub
// when the option is given.
#ifndef NURUKA_TABLE_BROADCAST_ONLY_HUB_H_
#define NURUKA_TABLE_BROADCAST_ONLY_HUB_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/room_hub.h"

namespace nuruka {
namespace server_internal {

class BroadcastOnlyHub final : public RoomHub {
 public:
  // `rooms` must outlive the hub.
  explicit BroadcastOnlyHub(RoomService* rooms) : RoomHub(rooms) {}

 private:
  void Answer(const std::shared_ptr<ClientLink>& client, const Caller& caller,
              const ClientMessage& m, int tries) override;
  void PumpRoom(const std::string&, const std::vector<ClientId>&) override {}

  std::map<std::string, int64_t> seq_;  // the last line's number, by room
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_BROADCAST_ONLY_HUB_H_
