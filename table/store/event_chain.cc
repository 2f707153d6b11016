// Tested by append_plan_test.cc and every_store_test.cc.
#include "table/store/event_chain.h"

namespace nuruka {

// Copies every event field that the chain hashes into a ChainEvent, with kind given as its name
// from EventKindName. prev and hash are not copied: prev goes to ChainHash on its own, and hash is
// its result.
fair::ChainEvent ChainEventOf(const EventRow& event) {
  fair::ChainEvent e;
  e.seq = event.seq;
  e.kind = EventKindName(event.kind);
  e.member = event.member;
  e.secret = event.secret;
  e.line = event.line;
  e.output = event.output;
  e.output_cut = event.output_cut;
  e.text = event.text;
  e.ref = event.ref;
  e.time = event.time;
  e.run = event.run;
  e.commitment = event.commitment;
  e.client_seed = event.client_seed;
  e.server_seed = event.server_seed;
  e.salt = event.salt;
  e.files = event.files;
  e.sealed = event.sealed;
  return e;
}

// prev is stored first, then hashed together with the event's fields, seq among them.
void LinkEvent(EventRow* event, const fair::Bytes32& prev) {
  event->prev = prev;
  event->hash = fair::ChainHash(prev, ChainEventOf(*event));
}

}  // namespace nuruka
