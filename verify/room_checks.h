// The checks of a room's export as a whole, before its runs (run_checks.h):
//  - the chain: events 1, 2, ... each in its place, each `prev` the hash
//    of the one before, each `hash` that of its own content (fair/chain.h),
//    and the head the last event's;
//  - names: every event of a member carries the name the member joined
//    with (the join event's text, which the chain holds), the GM's none;
//  - secret lines: each holds the salt, line and output that open its
//    seal, and each reveal of one opens that seal;
//  - every run_start, line and seed_reveal event names a run the export
//    lists.
// Each check adds its first problem, if any, to *problems.
#ifndef NURUKA_VERIFY_ROOM_CHECKS_H_
#define NURUKA_VERIFY_ROOM_CHECKS_H_

#include <vector>

#include "fair/export.h"
#include "verify/export_index.h"
#include "verify/verify.h"

namespace nuruka {

void CheckRoom(const fair::Export& export_data, const ExportIndex& index,
               std::vector<Problem>* problems);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_ROOM_CHECKS_H_
