/*
 * Builds a room's export from what the store committed. Every event is read page by page and named
 * by its member. Each run with seeds then becomes an export run, each seed linked to the
 * seed_client event that gave its client seed. The head is taken from the last event read and
 * signed when a key is given.
 */
#include "table/room_export.h"

#include <map>
#include <string>
#include <utility>

#include "fair/chain.h"
#include "fair/fair.h"
#include "table/store/event_chain.h"

namespace nuruka {
namespace {

// The room's events as the store committed them, a page at a time.
void AddEvents(TableStore* store, const RoomRow& room,
               const std::vector<MemberRow>& members, fair::Export* out) {
  // An event whose member is not among `members` gets an empty name, since operator[] inserts one.
  std::map<std::string, std::string> names;
  for (const MemberRow& m : members) names[m.id] = m.name;
  constexpr int kPage = 1000;
  for (int64_t after = 0;;) {
    const std::vector<EventRow> page = store->EventsAfter(room.id, after, kPage);
    for (const EventRow& e : page) {
      fair::ExportEvent exported;
      exported.event = ChainEventOf(e);
      exported.name = e.member.empty() ? "" : names[e.member];
      exported.prev = e.prev;
      exported.hash = e.hash;
      out->events.push_back(std::move(exported));
    }
    // A short page is the last. With 2500 events the pages hold 1000, 1000 and 500, and `after`
    // becomes the seq of the 1000th, then the 2000th.
    if (static_cast<int>(page.size()) < kPage) break;
    after = page.back().seq;
  }
}

// The seed_client event that gave each commitment's client seed: the last,
// by commitment's seq.
std::map<int64_t, int64_t> ClientSeedEvents(const fair::Export& x) {
  std::map<int64_t, int64_t> given;
  for (const fair::ExportEvent& e : x.events) {
    // Events arrive in seq order, so a later seed_client for the same commitment overwrites an
    // earlier one.
    if (e.event.kind == fair::kSeedClient) given[e.event.ref] = e.event.seq;
  }
  return given;
}

fair::ExportRun ExportRunOf(RunRow run,
                            const std::map<int64_t, int64_t>& given) {
  fair::ExportRun exported;
  exported.id = run.id;
  exported.member = run.member;
  exported.start_time = run.start_time;
  exported.play_log = run.play_log;
  exported.files_at_start = std::move(run.files_at_start);
  exported.start_output = std::move(run.start_output);
  for (const SeedRow& seed : run.seeds) {
    fair::ExportSeed s;
    s.from_line = seed.from_line;
    s.one_line = seed.one_line;
    s.commit_seq = seed.commit_seq;
    s.commitment = fair::Commitment(seed.server_seed);
    s.client_seed = seed.client_seed;
    const auto found = given.find(seed.commit_seq);
    // Without a client seed, or with no seed_client event found, client_seq keeps its default.
    if (!seed.client_seed.empty() && found != given.end()) {
      s.client_seq = found->second;
    }
    s.reveal_seq = seed.reveal_seq;
    // A seed that may still roll stays secret.  A secret line's has rolled
    // its one line: the game master, who saw the line, may check it.
    if (seed.reveal_seq != 0 || seed.one_line) {
      s.server_seed = fair::Hex(seed.server_seed);
    }
    exported.seeds.push_back(std::move(s));
  }
  // lines, line_seqs and line_outputs are read at the same index, so the latter two must be at
  // least as long as lines.
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    exported.lines.push_back({run.line_seqs[i], std::move(run.lines[i]),
                              std::move(run.line_outputs[i])});
  }
  return exported;
}

}  // namespace

bool BuildRoomExport(TableStore* store, const RoomRow& room,
                     const std::vector<MemberRow>& members,
                     int64_t output_cap, const fair::ServerKey* key,
                     fair::Export* out) {
  *out = fair::Export();
  out->room = room.id;
  out->room_name = room.name;
  out->output_cap = output_cap;
  AddEvents(store, room, members, out);
  std::vector<RunRow> runs;
  if (!store->RoomRuns(room.id, &runs)) return false;
  // This must follow AddEvents, because it reads the events just added to *out.
  const std::map<int64_t, int64_t> given = ClientSeedEvents(*out);
  for (RunRow& run : runs) {
    if (run.seeds.empty()) continue;  // never rolled under a commitment
    out->runs.push_back(ExportRunOf(std::move(run), given));
  }
  // For a room with no events, head_seq and head_hash keep their defaults, and those are what gets
  // signed.
  if (!out->events.empty()) {
    out->head_seq = out->events.back().event.seq;
    out->head_hash = out->events.back().hash;
  }
  if (key != nullptr) {
    out->server_key = key->public_key();
    out->head_signature =
        key->Sign(fair::HeadMessage(out->room, out->room_name, out->head_seq,
                                    out->head_hash));
  }
  return true;
}

}  // namespace nuruka
