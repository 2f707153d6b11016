// Tested by verify_test.cc (testing/tampered_exports.h has the cases).
#include "verify/room_checks.h"

#include <map>
#include <optional>
#include <string>

#include "fair/chain.h"
#include "fair/fair.h"
#include "verify/problems.h"

namespace nuruka {
namespace {

using fair::ChainEvent;
using fair::Export;

std::optional<Problem> CheckChain(const Export& x) {
  fair::Bytes32 prev = fair::kChainStart;
  for (std::size_t i = 0; i < x.events.size(); ++i) {
    const fair::ExportEvent& e = x.events[i];
    const auto expected = static_cast<int64_t>(i + 1);
    if (e.event.seq != expected) {
      return At(expected, "expected " + EventName(expected) + " here, found " +
                              EventName(e.event.seq) +
                              ": an event is missing or moved");
    }
    if (e.prev != prev) {
      return At(expected, "its prev is not the hash of the event before it");
    }
    const fair::Bytes32 hash = fair::ChainHash(prev, e.event);
    if (e.hash != hash) {
      return At(expected,
                "its hash is not that of its content: changed after it was "
                "sent");
    }
    prev = hash;
  }
  const auto last = static_cast<int64_t>(x.events.size());
  if (x.head_seq != last || x.head_hash != prev) {
    return At(x.head_seq, "the signed head is not the last event's (" +
                              EventName(last) + ")");
  }
  return std::nullopt;
}

// A member's name is not in the chain but in its join event's text, which
// is: an export that renames a member in its events' `name` would show
// the room's words under another name than the room saw.
std::optional<Problem> CheckNames(const Export& x) {
  std::map<std::string, std::string> joined;
  for (const fair::ExportEvent& exported : x.events) {
    const ChainEvent& e = exported.event;
    if (e.kind == "join" && !e.member.empty()) {
      joined.emplace(e.member, e.text);
    }
    if (e.member.empty()) {
      if (!exported.name.empty()) {
        return At(e.seq, "an event of the game master's carries a name (\"" +
                             exported.name + "\")");
      }
      continue;
    }
    auto name = joined.find(e.member);
    if (name == joined.end()) {
      return At(e.seq, "an event of member " + e.member +
                           ", who has not joined before it");
    }
    if (exported.name != name->second) {
      return At(e.seq, "its name \"" + exported.name +
                           "\" is not the one its member joined with (\"" +
                           name->second + "\")");
    }
  }
  return std::nullopt;
}

// The seal of a secret line event as the chain encodes it.
std::string SealOf(const ChainEvent& secret) {
  return !secret.sealed.empty()
             ? secret.sealed
             : fair::SealedDigest(secret.salt, secret.line, secret.output,
                                  secret.output_cut);
}

// The game master's export holds each secret line whole, with its salt:
// the line and output it holds must be the ones sealed, or the replay
// would check other bytes than the room was shown.  A reveal of the line
// must open the same seal.
std::optional<Problem> CheckSecretLines(const Export& x,
                                        const ExportIndex& index) {
  for (const fair::ExportEvent& exported : x.events) {
    const ChainEvent& e = exported.event;
    if (e.kind == "line" && e.secret) {
      std::string salt;
      if (!fair::BytesFromHex(e.salt, &salt) || salt.size() != 16) {
        return At(e.seq,
                  "a secret line whose salt is not 32 hex digits: its seal "
                  "cannot be opened, or opened by a guess");
      }
      if (SealOf(e) !=
          fair::SealedDigest(e.salt, e.line, e.output, e.output_cut)) {
        return At(e.seq,
                  "a secret line whose line and output do not open "
                  "its seal");
      }
    }
    if (e.kind != "reveal") continue;
    const ChainEvent* secret = index.Event(e.ref);
    if (secret == nullptr || secret->kind != "line" || !secret->secret ||
        secret->member != e.member) {
      return At(e.seq, "reveals " + EventName(e.ref) +
                           ", which is no secret line of its member");
    }
    if (fair::SealedDigest(e.salt, e.line, e.output, e.output_cut) !=
        SealOf(*secret)) {
      return At(e.seq, "does not open the seal of the line it reveals (" +
                           EventName(e.ref) + ")");
    }
  }
  return std::nullopt;
}

// A roll shown in the room that no run of the export accounts for could
// not be replayed, nor could a run's seed that no run holds.
std::optional<Problem> CheckRunsNamed(const Export& x,
                                      const ExportIndex& index) {
  for (const fair::ExportEvent& exported : x.events) {
    const ChainEvent& e = exported.event;
    const bool of_run = e.kind == "line" || e.kind == "run_start" ||
                        e.kind == fair::kSeedReveal;
    if (of_run && index.run_listings.count(e.run) == 0) {
      return At(e.seq, "a " + e.kind + " event of run " +
                           std::to_string(e.run) +
                           ", which the export does not list");
    }
  }
  return std::nullopt;
}

}  // namespace

void CheckRoom(const Export& x, const ExportIndex& index,
               std::vector<Problem>* problems) {
  for (std::optional<Problem> p :
       {CheckChain(x), CheckNames(x), CheckSecretLines(x, index),
        CheckRunsNamed(x, index)}) {
    if (p) problems->push_back(std::move(*p));
  }
}

}  // namespace nuruka
