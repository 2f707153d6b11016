// The messages of nuruka-table's API (doc/table-api.md): what a client may
// send over the room's WebSocket and in the bodies of its HTTP requests, and
// the JSON that the server sends back.
//
// The parsers take any bytes a client sends and never throw: a message that
// is not one JSON object, has a field of the wrong type or size, a field it
// does not know, or an unknown "type", is refused with a code and one
// English sentence saying what was wrong (sent back as an "error" message).
// Every size is bounded here, before anything reaches the rooms.  The
// serializers are pure: the same rows give the same bytes.
//
// Tested by protocol_test.cc; fuzzed by fuzz/table_protocol_fuzz.cc.
#ifndef NURUKA_TABLE_PROTOCOL_H_
#define NURUKA_TABLE_PROTOCOL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "table/refusals.h"
#include "table/store/store.h"

namespace nuruka {

// Bounds of what a client sends.  A frame or body past its bound is refused
// before it is parsed (http_session.cc, ws_session.cc); these bound the fields inside.
constexpr std::size_t kMaxFrameBytes = 4 * 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
constexpr std::size_t kMaxTokenBytes = 128;  // ours are 43
constexpr std::size_t kMaxIdBytes = 64;      // room and member ids
constexpr std::size_t kMaxTextBytes = 2048;  // a line as sent; rooms cut more
constexpr std::size_t kMaxNameBytes = 256;   // rooms refuse far shorter ones

// A message from a client on the room's WebSocket.
struct ClientMessage {
  enum class Type {
    kHello, kLine, kReveal, kRemove, kClose, kClientSeed, kNewSeed
  };
  Type type = Type::kHello;
  std::string token;   // kHello
  int64_t after = 0;   // kHello: send the events with a seq above this
  std::string text;    // kLine, UTF-8
  bool secret = false; // kLine; kClose: "reveal_secrets", the secret
                       // lines not yet revealed are shown first
  int64_t seq = 0;     // kReveal: the secret line to show everyone
  std::string member;  // kRemove
  std::string client_seed;  // kClientSeed; kNewSeed: "" keeps the member's
};

// Why a message was refused: `code` is one of the API's error codes
// ("bad_message", "bad_json", "too_large"), `message` one sentence.
struct ProtocolError {
  std::string code;
  std::string message;
};

// Parses one text frame.  Returns false and fills *error when it is refused.
bool ParseClientMessage(std::string_view frame, ClientMessage* out,
                        ProtocolError* error);

// POST /api/rooms: {"name": "..."}.
bool ParseCreateRoom(std::string_view body, std::string* name,
                     ProtocolError* error);

// POST /api/rooms/{room}/members: {"invite_token": "...", "name": "...",
// "client_seed": "..."}, the client seed optional ("" if absent).
bool ParseJoin(std::string_view body, std::string* invite_token,
               std::string* name, std::string* client_seed,
               ProtocolError* error);

// {"type":"event","seq","kind","member","name","line","output","output_cut",
//  "secret","time","ref","text","run","commitment","client_seed",
//  "server_seed","salt","files","prev","hash"}, and for a secret line
// "sealed" (fair/chain.h); `name` is the member's name ("" for the game
// master's own events).
std::string EventJson(const EventRow& event, const std::string& name);

// {"type":"error","code","message"}, and the numbers `bound` has:
// "limit", "window_seconds", "retry_after".
std::string ErrorJson(std::string_view code, std::string_view message,
                      const RefusalBound& bound = {});

// {"type":"welcome","room","name","member","game_master"}: the answer to a
// hello, sent before the events; `name` is the room's.
std::string WelcomeJson(const std::string& room, const std::string& name,
                        const std::string& member, bool game_master);

// {"type":"presence","members":["ID",...],"game_master":true}: who is
// connected to the room now (each member once, however many pages they
// have open), sent to the room's clients whenever that changes.  Not an
// event: it is not stored and has no seq.
std::string PresenceJson(const std::vector<std::string>& members,
                         bool game_master);

// The bodies of the HTTP answers.
std::string NewRoomJson(const std::string& room, const std::string& gm_token,
                        const std::string& invite_token,
                        const std::string& gm_url,
                        const std::string& invite_url);
std::string NewMemberJson(const std::string& member, const std::string& token);
// {"server_key": "HEX"}: the key that signs the rooms' exports.
std::string ServerKeyJson(const std::string& key_hex);
std::string MembersJson(const std::vector<MemberRow>& members);
// {"names": {"file": size, ...}}, the list of a member's files.
std::string FileListJson(const std::map<std::string, std::string>& files);

// The room's transcript.  `names` maps member ids to names.
std::string TranscriptJson(const std::vector<EventRow>& events,
                           const std::map<std::string, std::string>& names);
// One event in UTF-8 text: "#12 2024-05-01 12:00:00Z Alice> 2d6+3" and the
// output on the lines after it; ends with a newline.
std::string TranscriptText(const EventRow& event, const std::string& name);

// seconds since the epoch as "2024-05-01 12:00:00Z" (UTC).
std::string UtcStamp(int64_t seconds);

}  // namespace nuruka

#endif  // NURUKA_TABLE_PROTOCOL_H_
