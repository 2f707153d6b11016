// How a room's event goes into the room's chain (fair/chain.h): the
// one mapping from the store's rows to the chain's events, used by every
// store as it appends and by the room's export.
#ifndef NURUKA_TABLE_STORE_EVENT_CHAIN_H_
#define NURUKA_TABLE_STORE_EVENT_CHAIN_H_

#include "fair/chain.h"
#include "table/store/store.h"

namespace nuruka {

// The event as the chain hashes it.
fair::ChainEvent ChainEventOf(const EventRow& event);

// Sets event->prev to `prev` and event->hash to the event's chain hash.
// REQUIRES: event->seq is set.
void LinkEvent(EventRow* event, const fair::Bytes32& prev);

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_EVENT_CHAIN_H_
