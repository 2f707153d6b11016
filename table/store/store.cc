// Tested through protocol_test.cc and every_store_test.cc.
#include "table/store/store.h"

namespace nuruka {
namespace {

// Both lookups below scan this table in order, so if a kind or word appeared twice the first entry
// would win.
constexpr struct {
  EventRow::Kind kind;
  const char* word;
} kKindWords[] = {
    {EventRow::Kind::kJoin, "join"},
    {EventRow::Kind::kLine, "line"},
    {EventRow::Kind::kReveal, "reveal"},
    {EventRow::Kind::kRemove, "remove"},
    {EventRow::Kind::kClose, "close"},
    {EventRow::Kind::kRunStart, "run_start"},
    {EventRow::Kind::kSeedCommit, "seed_commit"},
    {EventRow::Kind::kSeedReveal, "seed_reveal"},
    {EventRow::Kind::kSeedClient, "seed_client"},
};

}  // namespace

const char* EventKindName(EventRow::Kind kind) {
  for (const auto& k : kKindWords) {
    if (k.kind == kind) return k.word;
  }
  // A kind missing from the table (such as a cast integer) names no word.
  return "unknown";
}

EventRow::Kind EventKindOf(std::string_view word) {
  for (const auto& k : kKindWords) {
    if (word == k.word) return k.kind;
  }
  return EventRow::Kind::kLine;
}

// Example: found {"p1", epoch 3}, holder "p2", expired: next becomes {"p2", 4} and kTaken; holder
// "p1" instead gives kHeld with epoch 3 kept.
TableStore::LeaseTake TableStore::DecideLease(const RunLease& found,
                                              bool expired,
                                              const std::string& holder,
                                              bool force, RunLease* next) {
  *next = found;
  // Checked before expiry, so a holder renewing its own expired lease keeps its epoch.
  if (found.holder == holder) return LeaseTake::kHeld;
  // An empty holder means no lease or a released one, so it is taken without waiting.
  if (!found.holder.empty() && !expired && !force) return LeaseTake::kBusy;
  next->holder = holder;
  ++next->epoch;
  return LeaseTake::kTaken;
}

}  // namespace nuruka
