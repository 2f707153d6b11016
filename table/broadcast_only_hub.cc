/*
 * Handles only line messages itself and leaves every other type to RoomHub. Each line takes the
 * room's next number from seq_ and is encoded once as shared JSON. Once the batch commits, it is
 * sent to the room and the client's next message is read.
 */
#include "table/broadcast_only_hub.h"

namespace nuruka {
namespace server_internal {

void BroadcastOnlyHub::Answer(const std::shared_ptr<ClientLink>& client,
                              const Caller& caller, const ClientMessage& m,
                              int tries) {
  if (m.type != ClientMessage::Type::kLine) {
    RoomHub::Answer(client, caller, m, tries);
    return;
  }
  EventRow e;
  e.seq = ++seq_[caller.room];
  e.room = caller.room;
  e.kind = EventRow::Kind::kLine;
  e.member = caller.member;
  e.line = m.text;
  auto json = std::make_shared<const std::string>(
      EventJson(e, NameOf(caller.room, e.member)));
  AfterCommit([this, client, room = caller.room, json] {
    SendToRoom(room, json);
    client->ReadNext();
  });
}

}  // namespace server_internal
}  // namespace nuruka
