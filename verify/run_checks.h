// The checks of one run of an export (doc/fair-dice.md, "What
// nuruka-verify checks"), in this order, the first failure ending them:
//  - the run is listed once, and exactly one run_start event starts it,
//    holding its member, start time, play log name, the digest of its
//    files at start and its first seed;
//  - its lines are exactly the line events of the run, in order, each
//    once, all of the run's member;
//  - its seeds: each line event names the seed that keyed it (a secret
//    line's own seed of one line, else the run's seed in use); each seed
//    was committed by the run's member before its first use, by a
//    commitment no other seed claims; each reveal publishes the seed it
//    says, one that hashes to its commitment, after the seed's last roll;
//    and no seed_reveal event of the run is hidden by a seed shown as
//    unrevealed;
//  - protection: each seed's client seed is the last one the member gave
//    after the seed's commitment and before its first use, and was not
//    given in the room before the commitment, or the run is "not
//    protected" (the server could have chosen the seed knowing its client
//    seed);
//  - the replay (replay.h) of every line whose seeds are known.
#ifndef NURUKA_VERIFY_RUN_CHECKS_H_
#define NURUKA_VERIFY_RUN_CHECKS_H_

#include "fair/export.h"
#include "verify/export_index.h"
#include "verify/verify.h"

namespace nuruka {

RunReport CheckRun(const fair::Export& export_data, const ExportIndex& index,
                   const fair::ExportRun& run);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_RUN_CHECKS_H_
