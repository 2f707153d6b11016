/*
 * Turns the bytes a client sends into checked messages, and the server's rows into JSON text. Each
 * parser first bounds the input and parses it whole as one object through ParseObject. It then
 * refuses unknown fields with OnlyFields and reads each field with a typed reader. Every reader
 * returns false after filling the shared ProtocolError, so a chain of && stops at the first
 * refusal and that error stands. The serializers build a Boost.JSON object key by key and print it
 * with Serialize; EventObject is shared by the live event message and the transcript, which drops
 * its "type".
 */
#include "table/protocol.h"

#include <ctime>
#include <initializer_list>
#include <utility>

#include <boost/json.hpp>

#include "fair/chain.h"
#include "fair/fair.h"

namespace nuruka {
namespace {

namespace json = boost::json;

// A client's messages are flat objects; a little depth is room for error
// without letting a frame of brackets recurse.
constexpr int kMaxDepth = 4;

// Always returns false, so a caller can refuse in one step with `return Fail(...)`. Any earlier
// code and message in *error are overwritten.
bool Fail(ProtocolError* error, const char* code, std::string message) {
  error->code = code;
  error->message = std::move(message);
  return false;
}

// Parses `text` as one JSON object, refusing anything past `max_bytes`.
// Boost.JSON's error_code overload reports bad input without throwing, and
// refuses text that is not UTF-8.
bool ParseObject(std::string_view text, std::size_t max_bytes,
                 json::value* value, ProtocolError* error) {
  // The size is checked on the raw text before any parsing, so an oversized input costs no parse
  // work. A body of kMaxBodyBytes+1 spaces is therefore "too_large", not "bad_json".
  if (text.size() > max_bytes) {
    return Fail(error, "too_large",
                "the message is longer than " + std::to_string(max_bytes) +
                    " bytes");
  }
  json::parse_options options;
  // Nesting deeper than kMaxDepth fails the parse itself, so twenty nested arrays come back as
  // "bad_json" like any other bad text.
  options.max_depth = kMaxDepth;
  json::error_code ec;
  *value = json::parse(json::string_view(text.data(), text.size()), ec,
                       json::storage_ptr(), options);
  // Text after the first value, as in `{...} {}`, also sets ec, so a frame can hold only one
  // value.
  if (ec) return Fail(error, "bad_json", "the message is not valid JSON");
  // Valid JSON that is an array, a string or a number is still refused, because every reader below
  // expects an object.
  if (!value->is_object()) {
    return Fail(error, "bad_json", "the message is not a JSON object");
  }
  return true;
}

// Refuses a field outside `allowed`.  The field's own name is not echoed:
// it is the client's text, and error messages are ours.
bool OnlyFields(const json::object& object,
                std::initializer_list<std::string_view> allowed,
                ProtocolError* error) {
  // This runs before any field is read, so a message with both an unknown field and a missing one
  // reports the unknown field. No allowed list here has more than three names, so the nested scan
  // stays small.
  for (const auto& field : object) {
    bool known = false;
    for (std::string_view name : allowed) {
      // Keys compare byte for byte, so "Type" or "TYPE" counts as an unknown field.
      if (std::string_view(field.key().data(), field.key().size()) == name) {
        known = true;
      }
    }
    if (!known) {
      return Fail(error, "bad_message",
                  "the message has a field that it does not take");
    }
  }
  return true;
}

// Reads the string field `name` into *out: required, not empty unless
// `may_be_empty`, at most `max_bytes`.
bool StringField(const json::object& object, const char* name,
                 std::size_t max_bytes, bool may_be_empty, std::string* out,
                 ProtocolError* error) {
  // The checks run in a fixed order: missing, not a string, too long, then empty. The first one
  // that fails names the field in its message.
  const json::value* value = object.if_contains(name);
  if (value == nullptr) {
    return Fail(error, "bad_message",
                std::string("the message has no \"") + name + "\"");
  }
  const json::string* text = value->if_string();
  if (text == nullptr) {
    return Fail(error, "bad_message",
                std::string("\"") + name + "\" must be a string");
  }
  if (text->size() > max_bytes) {
    return Fail(error, "too_large",
                std::string("\"") + name + "\" is longer than " +
                    std::to_string(max_bytes) + " bytes");
  }
  if (text->empty() && !may_be_empty) {
    return Fail(error, "bad_message",
                std::string("\"") + name + "\" must not be empty");
  }
  // Copies by length rather than as a C string, so an embedded NUL survives into *out.
  out->assign(text->data(), text->size());
  return true;
}

// Reads the integer field `name` (at least `min`) into *out; when absent,
// *out keeps its value unless the field is `required`.  1.0 and 1e3 are
// not integers here: a seq is counted, never computed.
bool IntegerField(const json::object& object, const char* name, bool required,
                  int64_t min, int64_t* out, ProtocolError* error) {
  const json::value* value = object.if_contains(name);
  if (value == nullptr) {
    // A missing optional field leaves *out untouched, which is why ParseClientMessage resets *out
    // before reading.
    if (!required) return true;
    return Fail(error, "bad_message",
                std::string("the message has no \"") + name + "\"");
  }
  int64_t number = 0;
  // Boost.JSON stores a parsed integer that fits in int64 as int64, and only a positive one above
  // INT64_MAX as uint64. A number with a fraction or an exponent is a double and falls to the
  // refusal below.
  if (const int64_t* i = value->if_int64()) {
    number = *i;
  } else if (value->is_uint64()) {
    number = INT64_MAX;  // past any seq; refused below only if min demands
  } else {
    return Fail(error, "bad_message",
                std::string("\"") + name + "\" must be a whole number");
  }
  // For example, "after":-1 against min 0 and "seq":0 against min 1 are both refused here, with
  // the bound written into the message.
  if (number < min) {
    return Fail(error, "bad_message",
                std::string("\"") + name + "\" must be at least " +
                    std::to_string(min));
  }
  *out = number;
  return true;
}

// A string that may be left out (then *out is left as it is).
bool OptionalStringField(const json::object& object, const char* name,
                         std::size_t max_bytes, std::string* out,
                         ProtocolError* error) {
  // Absent means success with *out unchanged. Present means the same checks as StringField, except
  // that "" is allowed.
  return object.if_contains(name) == nullptr ||
         StringField(object, name, max_bytes, true, out, error);
}

bool BoolField(const json::object& object, const char* name, bool* out,
               ProtocolError* error) {
  const json::value* value = object.if_contains(name);
  // Like an absent optional string, an absent flag leaves *out as the caller set it.
  if (value == nullptr) return true;
  const bool* flag = value->if_bool();
  if (flag == nullptr) {
    return Fail(error, "bad_message",
                std::string("\"") + name + "\" must be true or false");
  }
  *out = *flag;
  return true;
}

// json::serialize prints compactly with no spaces, as the expected strings in the tests show.
std::string Serialize(const json::value& value) { return json::serialize(value); }

json::object EventObject(const EventRow& event, const std::string& name) {
  // Keys are inserted in the order written here, and the printed object keeps that order, so the
  // same row always gives the same bytes.
  json::object o;
  o["type"] = "event";
  o["seq"] = event.seq;
  o["kind"] = EventKindName(event.kind);
  o["member"] = event.member;
  o["name"] = name;
  o["line"] = event.line;
  o["output"] = event.output;
  o["output_cut"] = event.output_cut;
  o["secret"] = event.secret;
  o["time"] = event.time;
  o["ref"] = event.ref;
  o["text"] = event.text;
  // The chain's fields (fair/chain.h), so that anyone can check it.
  o["run"] = event.run;
  o["commitment"] = event.commitment;
  o["client_seed"] = event.client_seed;
  o["server_seed"] = event.server_seed;
  o["salt"] = event.salt;
  o["files"] = event.files;
  // Only a secret line carries "sealed". A stored seal is sent as it is; otherwise the seal is
  // computed from the salt, line, output and cut flag, the same digest fair::SealedDigest gives
  // anyone who recomputes it.
  if (event.kind == EventRow::Kind::kLine && event.secret) {
    o["sealed"] = !event.sealed.empty()
                      ? event.sealed
                      : fair::SealedDigest(event.salt, event.line,
                                           event.output, event.output_cut);
  }
  // prev and hash are byte arrays printed as lowercase hex: a row filled with 0x11 prints "11" for
  // each byte.
  o["prev"] = fair::Hex(event.prev);
  o["hash"] = fair::Hex(event.hash);
  return o;
}

}  // namespace

bool ParseClientMessage(std::string_view frame, ClientMessage* out,
                        ProtocolError* error) {
  json::value value;
  // Frames use kMaxFrameBytes, the tighter of the two input bounds.
  if (!ParseObject(frame, kMaxFrameBytes, &value, error)) return false;
  const json::object& o = value.get_object();
  std::string type;
  // "type" is read before *out is reset, so a frame with no usable type leaves *out untouched.
  // After the reset, a later refusal can leave *out partly filled. The 16-byte bound fits the
  // longest type, "client_seed".
  if (!StringField(o, "type", 16, false, &type, error)) return false;
  *out = ClientMessage();
  // One row per type: the fields it takes, then how they are read.
  if (type == "hello") {
    out->type = ClientMessage::Type::kHello;
    // The && chain runs left to right: unknown fields first, then each field in turn, and the
    // first false leaves its error in place.
    return OnlyFields(o, {"type", "token", "after"}, error) &&
           StringField(o, "token", kMaxTokenBytes, false, &out->token, error) &&
           IntegerField(o, "after", false, 0, &out->after, error);
  }
  if (type == "line") {
    out->type = ClientMessage::Type::kLine;
    return OnlyFields(o, {"type", "text", "secret"}, error) &&
           StringField(o, "text", kMaxTextBytes, true, &out->text, error) &&
           BoolField(o, "secret", &out->secret, error);
  }
  if (type == "reveal") {
    out->type = ClientMessage::Type::kReveal;
    // A seq below 1 is refused here, so "seq":0 never reaches a room.
    return OnlyFields(o, {"type", "seq"}, error) &&
           IntegerField(o, "seq", true, 1, &out->seq, error);
  }
  if (type == "remove") {
    out->type = ClientMessage::Type::kRemove;
    return OnlyFields(o, {"type", "member"}, error) &&
           StringField(o, "member", kMaxIdBytes, false, &out->member, error);
  }
  if (type == "close") {
    out->type = ClientMessage::Type::kClose;
    // The "reveal_secrets" flag is stored in `secret`, the same member kLine uses. It stays false
    // when absent because *out was just reset.
    return OnlyFields(o, {"type", "reveal_secrets"}, error) &&
           BoolField(o, "reveal_secrets", &out->secret, error);
  }
  if (type == "client_seed") {
    out->type = ClientMessage::Type::kClientSeed;
    return OnlyFields(o, {"type", "client_seed"}, error) &&
           StringField(o, "client_seed", kMaxNameBytes, false,
                       &out->client_seed, error);
  }
  if (type == "new_seed") {
    out->type = ClientMessage::Type::kNewSeed;
    // Unlike the client_seed message, where the seed is required and must not be empty, here it
    // may be absent or "", and both leave client_seed empty.
    return OnlyFields(o, {"type", "client_seed"}, error) &&
           OptionalStringField(o, "client_seed", kMaxNameBytes,
                               &out->client_seed, error);
  }
  // Type names must match exactly, so "HELLO" ends up here as well.
  return Fail(error, "bad_message", "unknown message type");
}

bool ParseCreateRoom(std::string_view body, std::string* name,
                     ProtocolError* error) {
  json::value value;
  if (!ParseObject(body, kMaxBodyBytes, &value, error)) return false;
  const json::object& o = value.get_object();
  return OnlyFields(o, {"name"}, error) &&
         StringField(o, "name", kMaxNameBytes, false, name, error);
}

bool ParseJoin(std::string_view body, std::string* invite_token,
               std::string* name, std::string* client_seed,
               ProtocolError* error) {
  json::value value;
  if (!ParseObject(body, kMaxBodyBytes, &value, error)) return false;
  const json::object& o = value.get_object();
  // Cleared before reading, so an absent client_seed yields "" rather than whatever the caller's
  // string held. A refusal from ParseObject leaves the string as it was.
  client_seed->clear();
  return OnlyFields(o, {"invite_token", "name", "client_seed"}, error) &&
         StringField(o, "invite_token", kMaxTokenBytes, false, invite_token,
                     error) &&
         StringField(o, "name", kMaxNameBytes, false, name, error) &&
         OptionalStringField(o, "client_seed", kMaxNameBytes, client_seed,
                             error);
}

std::string EventJson(const EventRow& event, const std::string& name) {
  return Serialize(EventObject(event, name));
}

std::string ErrorJson(std::string_view code, std::string_view message,
                      const RefusalBound& bound) {
  json::object o;
  o["type"] = "error";
  o["code"] = json::string_view(code.data(), code.size());
  o["message"] = json::string_view(message.data(), message.size());
  // Each bound number is written only when it is present, so a retry_after of 0 is still sent
  // while an absent one is left out.
  if (bound.limit) o["limit"] = *bound.limit;
  if (bound.window_seconds) o["window_seconds"] = *bound.window_seconds;
  if (bound.retry_after) o["retry_after"] = *bound.retry_after;
  return Serialize(o);
}

std::string WelcomeJson(const std::string& room, const std::string& name,
                        const std::string& member, bool game_master) {
  json::object o;
  o["type"] = "welcome";
  o["room"] = room;
  o["name"] = name;
  o["member"] = member;
  o["game_master"] = game_master;
  return Serialize(o);
}

std::string PresenceJson(const std::vector<std::string>& members,
                         bool game_master) {
  json::object o;
  o["type"] = "presence";
  json::array ids;
  // Ids are written in the order given; nothing here sorts them or removes duplicates.
  for (const std::string& m : members) ids.emplace_back(m);
  o["members"] = std::move(ids);
  o["game_master"] = game_master;
  return Serialize(o);
}

// Unlike the WebSocket messages, the HTTP bodies from here on carry no "type" key.
std::string NewRoomJson(const std::string& room, const std::string& gm_token,
                        const std::string& invite_token,
                        const std::string& gm_url,
                        const std::string& invite_url) {
  json::object o;
  o["room"] = room;
  o["gm_token"] = gm_token;
  o["invite_token"] = invite_token;
  o["gm_url"] = gm_url;
  o["invite_url"] = invite_url;
  return Serialize(o);
}

std::string NewMemberJson(const std::string& member, const std::string& token) {
  json::object o;
  o["member"] = member;
  o["token"] = token;
  return Serialize(o);
}

std::string ServerKeyJson(const std::string& key_hex) {
  json::object o;
  o["server_key"] = key_hex;
  return Serialize(o);
}

std::string MembersJson(const std::vector<MemberRow>& members) {
  json::array list;
  // Every row is listed, removed members included, each with its "removed" flag.
  for (const MemberRow& m : members) {
    json::object o;
    o["member"] = m.id;
    o["name"] = m.name;
    o["removed"] = m.removed;
    o["joined"] = m.joined;
    list.push_back(std::move(o));
  }
  json::object o;
  o["members"] = std::move(list);
  return Serialize(o);
}

std::string FileListJson(const std::map<std::string, std::string>& files) {
  json::object names;
  for (const auto& [name, bytes] : files) {
    // Only each file's size in bytes is sent, never its contents. Because the input is a std::map,
    // the names come out sorted.
    names[name] = static_cast<int64_t>(bytes.size());
  }
  json::object o;
  o["names"] = std::move(names);
  return Serialize(o);
}

std::string TranscriptJson(const std::vector<EventRow>& events,
                           const std::map<std::string, std::string>& names) {
  json::array list;
  for (const EventRow& e : events) {
    // A member missing from `names` gets "", the same name the game master's own events carry.
    auto found = names.find(e.member);
    json::object o =
        EventObject(e, found == names.end() ? std::string() : found->second);
    // Each entry sits inside the "events" array, so its "type" key is dropped.
    o.erase("type");
    list.push_back(std::move(o));
  }
  json::object o;
  o["events"] = std::move(list);
  return Serialize(o);
}

std::string TranscriptText(const EventRow& event, const std::string& name) {
  // For seq 12 at time 0, the head is "#12 1970-01-01 00:00:00Z ".
  std::string head =
      "#" + std::to_string(event.seq) + " " + UtcStamp(event.time) + " ";
  // An empty name belongs to the game master and is printed as "GM".
  const std::string who = name.empty() ? std::string("GM") : name;
  // Appends the output and makes sure the text ends in a newline: output "7" becomes "7\n", while
  // "7\n" is not doubled. A cut output gets one more line pointing to the play log.
  auto with_output = [&event](std::string text) {
    text += event.output;
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (event.output_cut) text += "[the rest of the output is in the play log]\n";
    return text;
  };
  switch (event.kind) {
    case EventRow::Kind::kJoin:
      return head + who + " joined\n";
    case EventRow::Kind::kLine:
      // A secret line whose line and output are both empty gets a sentence of its own, with no ">
      // " prompt and no output.
      if (event.secret && event.line.empty() && event.output.empty()) {
        return head + who + " made a secret roll\n";
      }
      return with_output(head + who + (event.secret ? " (secret)> " : "> ") +
                         event.line + "\n");
    case EventRow::Kind::kReveal:
      // `who` is printed as the speaker of the revealed line, and `ref` is the seq shown after
      // "#".
      return with_output(head + "GM revealed #" + std::to_string(event.ref) +
                         ": " + who + "> " + event.line + "\n");
    case EventRow::Kind::kRemove:
      return head + "GM removed " + who + "\n";
    case EventRow::Kind::kClose:
      return head + "GM closed the room\n";
    case EventRow::Kind::kRunStart:
      return head + who + " started a new run (" + event.text + ")\n";
    case EventRow::Kind::kSeedCommit:
      return head + who + "'s next seed is committed to server seed hash " +
             event.commitment + "\n";
    case EventRow::Kind::kSeedClient:
      return head + who + " gave the client seed \"" + event.client_seed +
             "\" for the seed of #" + std::to_string(event.ref) + "\n";
    case EventRow::Kind::kSeedReveal:
      return head + who + "'s run " + std::to_string(event.run) +
             " revealed its server seed " + event.server_seed + "\n";
  }
  // Reached only for a kind outside the enum's values; the head alone still ends in a newline.
  return head + "\n";
}

std::string UtcStamp(int64_t seconds) {
  // gmtime_r is the POSIX form that fills the caller's tm rather than a shared one.
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  char text[32] = "";
  // A time that gmtime_r cannot convert, or a stamp that does not fit the 32-byte buffer, gives
  // "?" instead of a partial stamp. With a four-digit year the format needs 20 characters plus the
  // NUL.
  if (gmtime_r(&t, &tm) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &tm) == 0) {
    return "?";
  }
  return text;
}

}  // namespace nuruka
