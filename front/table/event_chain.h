// How a room's event goes into the room's chain (front/fair/chain.h): the
// one mapping from the store's rows to the chain's events, used by every
// store as it appends and by the room's export.
#ifndef NURUKA_FRONT_TABLE_EVENT_CHAIN_H_
#define NURUKA_FRONT_TABLE_EVENT_CHAIN_H_

#include "front/fair/chain.h"
#include "front/table/store.h"

namespace nuruka {

// The event as the chain hashes it.
fair::ChainEvent ChainEventOf(const EventRow& event);

// Sets event->prev to `prev` and event->hash to the event's chain hash.
// REQUIRES: event->seq is set.
void ChainEvent(EventRow* event, const fair::Bytes32& prev);

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_EVENT_CHAIN_H_
