// The export of a room (doc/fair-dice.md): everything an outsider needs to
// check the room's dice without trusting the server.  The room server fills
// an Export and writes it with WriteExport; nuruka-verify and the page read
// it back with ParseExport and check it (verify.h).
//
// Texts are UTF-8 as the events carry them; lines, outputs and files are the
// CP932 bytes the run was fed and showed (base64 in the JSON).
#ifndef NURUKA_FAIR_EXPORT_H_
#define NURUKA_FAIR_EXPORT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fair/chain.h"
#include "fair/fair.h"

namespace nuruka {
namespace fair {

inline constexpr const char kExportFormat[] = "nuruka-room-export";
inline constexpr int kExportVersion = 2;

struct ExportEvent {
  ChainEvent event;
  std::string name;  // the member's display name, "" for the GM's events
  Bytes32 prev{};    // the hash of the event before (zeros for the first)
  Bytes32 hash{};    // ChainHash(prev, event)
};

// One seed of a run: it keys the run from line `from_line` (an index into
// ExportRun::lines) until the next seed's from_line; a seed of one line (a
// secret line's) keys line `from_line` only (fair/keyed_run.h).
struct ExportSeed {
  std::size_t from_line = 0;
  bool one_line = false;
  int64_t commit_seq = 0;  // the seed_commit event
  std::string commitment;  // hex
  std::string client_seed;
  // The seed_client event that gave the client seed, after the commitment;
  // 0 if none did (the seed is not protected: "" is its client seed).
  int64_t client_seq = 0;
  int64_t reveal_seq = 0;  // the seed_reveal event, 0 if not yet revealed
  // Hex; "" if not yet revealed, except a secret line's, which the game
  // master's export holds once its line has rolled.
  std::string server_seed;
};

// A line fed to a run and what the run showed for it.
struct ExportLine {
  int64_t seq = 0;     // the line event that showed it
  std::string line;    // CP932, newline included, as fed
  std::string output;  // CP932, all of it (the event's may be cut)
};

struct ExportRun {
  int64_t id = 0;
  std::string member;
  int64_t start_time = 0;  // the run's clock, fixed for the whole run
  std::string play_log;    // the play log's name, e.g. "20260102030405.txt"
  std::map<std::string, std::string> files_at_start;  // name to bytes
  std::string start_output;       // CP932: the banner and first prompt
  std::vector<ExportSeed> seeds;  // in order; the first has from_line 0
  std::vector<ExportLine> lines;
};

struct Export {
  std::string room;       // the room's id
  std::string room_name;  // UTF-8
  Bytes32 server_key{};   // Ed25519 public key
  // The most UTF-8 bytes of output a line event carries (output_cut past
  // it; the room server's limit).
  int64_t output_cap = 65536;
  std::vector<ExportEvent> events;  // seq 1, 2, ... in order
  std::vector<ExportRun> runs;
  int64_t head_seq = 0;
  Bytes32 head_hash{};
  std::string head_signature;  // 64 bytes: ServerKey::Sign(HeadMessage(...))
};

// The export as JSON (one line, no trailing newline).
std::string WriteExport(const Export& export_data);

// Reads an export.  Never throws: on a file that is not JSON, not this
// format or version, or lacks a field or has one of the wrong type, returns
// false and says what and where in *why.  Unknown fields are ignored.
bool ParseExport(std::string_view json, Export* export_data, std::string* why);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_EXPORT_H_
