/*
 * Pins the parsers and serializers with table rows. Each parsed message is flattened by Dump into
 * one line and compared whole. Each refusal checks both its code and its exact sentence. The
 * serializer checks compare full JSON text, so field names and order are fixed. Size bounds are
 * probed at each limit and one byte past it, and the transcript text is checked for each line
 * shape it produces.
 */
#include "table/protocol.h"

#include <string>

#include <gtest/gtest.h>

#include "fair/chain.h"

namespace nuruka {
namespace {

// A parsed message as one line, so a table row can pin all of it.
std::string Dump(const ClientMessage& m) {
  switch (m.type) {
    case ClientMessage::Type::kHello:
      return "hello token=" + m.token + " after=" + std::to_string(m.after);
    case ClientMessage::Type::kLine:
      return "line text=" + m.text + (m.secret ? " secret" : "");
    case ClientMessage::Type::kReveal:
      return "reveal seq=" + std::to_string(m.seq);
    case ClientMessage::Type::kRemove:
      return "remove member=" + m.member;
    case ClientMessage::Type::kClose:
      // kClose prints no flag, so these rows do not pin the reveal_secrets value.
      return "close";
    case ClientMessage::Type::kClientSeed:
      return "client_seed client_seed=" + m.client_seed;
    case ClientMessage::Type::kNewSeed:
      return "new_seed client_seed=" + m.client_seed;
  }
  // Reached only for a type outside the enum.
  return "?";
}

TEST(ProtocolTest, ParsesEveryMessageType) {
  static const struct {
    const char* frame;
    const char* dump;
  } kCases[] = {
      {R"({"type":"hello","token":"abc","after":12})", "hello token=abc after=12"},
      {R"({"type":"hello","token":"abc"})", "hello token=abc after=0"},
      {R"({"after":0,"token":"t","type":"hello"})", "hello token=t after=0"},
      {R"({"type":"line","text":"2d6+3","secret":false})", "line text=2d6+3"},
      {R"({"type":"line","text":"2d6","secret":true})", "line text=2d6 secret"},
      {R"({"type":"line","text":""})", "line text="},
      // UTF-8 goes through as it is: "\xEF\xBC\x92d6" is full-width 2, d6.
      {"{\"type\":\"line\",\"text\":\"\xEF\xBC\x92" "d6\"}",
       "line text=\xEF\xBC\x92" "d6"},
      {R"({"type":"reveal","seq":7})", "reveal seq=7"},
      {R"({"type":"remove","member":"m1"})", "remove member=m1"},
      {R"({"type":"close"})", "close"},
      {" \n{\"type\":\"close\"}\n ", "close"},
      {R"({"type":"new_seed","client_seed":"mine"})", "new_seed client_seed=mine"},
      {R"({"type":"new_seed"})", "new_seed client_seed="},
      {R"({"type":"client_seed","client_seed":"x"})",
       "client_seed client_seed=x"},
  };
  // The rows show that absent optional fields take their defaults (after=0, an empty client_seed),
  // that field order does not matter, and that whitespace around the object is accepted.
  for (const auto& c : kCases) {
    ClientMessage m;
    ProtocolError error;
    ASSERT_TRUE(ParseClientMessage(c.frame, &m, &error))
        << c.frame << ": " << error.message;
    EXPECT_EQ(std::string(c.dump), Dump(m)) << c.frame;
  }
  // A NUL inside a line stays in it (nuruka ends the command there).
  ClientMessage m;
  ProtocolError error;
  ASSERT_TRUE(ParseClientMessage(R"({"type":"line","text":"a\u0000b"})", &m,
                                 &error));
  EXPECT_EQ(std::string("a\0b", 3), m.text);
}

TEST(ProtocolTest, RefusesMalformedMessagesWithCodeAndReason) {
  // The rows run in the order the checks fire: parsing, then the type, then each field. An empty
  // token is refused for being empty, and "after":"3" is refused as not a whole number rather than
  // being converted.
  static const struct {
    const char* frame;
    const char* code;
    const char* message;
  } kCases[] = {
      // Not one JSON object.
      {"", "bad_json", "the message is not valid JSON"},
      {"{", "bad_json", "the message is not valid JSON"},
      {"{\"type\":\"close\"} {}", "bad_json", "the message is not valid JSON"},
      {"[\"hello\"]", "bad_json", "the message is not a JSON object"},
      {"\"close\"", "bad_json", "the message is not a JSON object"},
      {"{\"type\":\"line\",\"text\":\"\xFF\"}", "bad_json",
       "the message is not valid JSON"},
      {"[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]", "bad_json",
       "the message is not valid JSON"},
      // The type.
      {"{}", "bad_message", "the message has no \"type\""},
      {R"({"type":7})", "bad_message", "\"type\" must be a string"},
      {R"({"type":"shout"})", "bad_message", "unknown message type"},
      {R"({"type":"HELLO","token":"t"})", "bad_message", "unknown message type"},
      // Fields missing, of the wrong type, or unknown.
      {R"({"type":"hello"})", "bad_message", "the message has no \"token\""},
      {R"({"type":"hello","token":""})", "bad_message",
       "\"token\" must not be empty"},
      {R"({"type":"hello","token":5})", "bad_message",
       "\"token\" must be a string"},
      {R"({"type":"hello","token":"t","after":-1})", "bad_message",
       "\"after\" must be at least 0"},
      {R"({"type":"hello","token":"t","after":1.5})", "bad_message",
       "\"after\" must be a whole number"},
      {R"({"type":"hello","token":"t","after":"3"})", "bad_message",
       "\"after\" must be a whole number"},
      {R"({"type":"hello","token":"t","admin":true})", "bad_message",
       "the message has a field that it does not take"},
      {R"({"type":"line"})", "bad_message", "the message has no \"text\""},
      {R"({"type":"line","text":"2d6","secret":"yes"})", "bad_message",
       "\"secret\" must be true or false"},
      {R"({"type":"reveal"})", "bad_message", "the message has no \"seq\""},
      {R"({"type":"reveal","seq":0})", "bad_message", "\"seq\" must be at least 1"},
      {R"({"type":"remove","member":null})", "bad_message",
       "\"member\" must be a string"},
      {R"({"type":"close","room":"x"})", "bad_message",
       "the message has a field that it does not take"},
  };
  for (const auto& c : kCases) {
    ClientMessage m;
    ProtocolError error;
    // Both the code and the message are compared exactly, because the message goes to the client
    // as it is.
    EXPECT_FALSE(ParseClientMessage(c.frame, &m, &error)) << c.frame;
    EXPECT_EQ(std::string(c.code), error.code) << c.frame;
    EXPECT_EQ(std::string(c.message), error.message) << c.frame;
  }
}

TEST(ProtocolTest, RefusesOversizedFramesAndFields) {
  ClientMessage m;
  ProtocolError error;
  // A frame past the bound is refused before it is parsed.
  std::string frame = R"({"type":"line","text":")" +
                      std::string(kMaxFrameBytes, 'x') + "\"}";
  // The frame is kMaxFrameBytes of text plus its JSON wrapper, so it is past the bound and refused
  // as "too_large" without being parsed; the message prints the bound, 4096.
  EXPECT_FALSE(ParseClientMessage(frame, &m, &error));
  EXPECT_EQ("too_large", error.code);
  EXPECT_EQ("the message is longer than 4096 bytes", error.message);

  // 129 bytes is one past kMaxTokenBytes. After pop_back, the same frame with exactly 128 bytes is
  // accepted, which pins the bound as inclusive.
  std::string token(kMaxTokenBytes + 1, 't');
  EXPECT_FALSE(ParseClientMessage(
      R"({"type":"hello","token":")" + token + "\"}", &m, &error));
  EXPECT_EQ("\"token\" is longer than 128 bytes", error.message);
  token.pop_back();
  EXPECT_TRUE(ParseClientMessage(
      R"({"type":"hello","token":")" + token + "\"}", &m, &error));

  std::string name;
  // A name of kMaxNameBytes+1 bytes fails in StringField, while a body of kMaxBodyBytes+1 spaces
  // fails before parsing; both report "too_large".
  EXPECT_FALSE(ParseCreateRoom(
      R"({"name":")" + std::string(kMaxNameBytes + 1, 'n') + "\"}", &name,
      &error));
  EXPECT_EQ("too_large", error.code);
  EXPECT_FALSE(ParseCreateRoom(std::string(kMaxBodyBytes + 1, ' '), &name,
                               &error));
  EXPECT_EQ("too_large", error.code);
}

TEST(ProtocolTest, ParsesHttpBodies) {
  // client_seed starts as "left over" so that the first join shows an absent seed is cleared to
  // "", not left as it was.
  std::string name, invite, client_seed = "left over";
  ProtocolError error;
  ASSERT_TRUE(ParseCreateRoom(R"({"name":"Friday \"game\""})", &name, &error));
  EXPECT_EQ("Friday \"game\"", name);
  ASSERT_TRUE(ParseJoin(R"({"invite_token":"i","name":"Alice"})", &invite,
                        &name, &client_seed, &error));
  EXPECT_EQ("i", invite);
  EXPECT_EQ("Alice", name);
  EXPECT_EQ("", client_seed);
  ASSERT_TRUE(ParseJoin(
      R"({"invite_token":"i","name":"Alice","client_seed":"lucky 7"})",
      &invite, &name, &client_seed, &error));
  EXPECT_EQ("lucky 7", client_seed);
  // A numeric client_seed is refused even though the field is optional.
  EXPECT_FALSE(ParseJoin(R"({"invite_token":"i","name":"A","client_seed":7})",
                         &invite, &name, &client_seed, &error));
  EXPECT_FALSE(
      ParseJoin(R"({"name":"Alice"})", &invite, &name, &client_seed, &error));
  EXPECT_EQ("the message has no \"invite_token\"", error.message);
  // gm_token is not a field of this body, so it is refused rather than ignored.
  EXPECT_FALSE(ParseCreateRoom(R"({"name":"x","gm_token":"y"})", &name, &error));
  EXPECT_EQ("the message has a field that it does not take", error.message);
}

TEST(ProtocolTest, SerializesEventsAndErrors) {
  EventRow e;
  e.seq = 3;
  e.kind = EventRow::Kind::kLine;
  e.member = "m1";
  e.secret = true;
  e.line = "2d6";
  e.output = "\"7\"\n";
  e.time = 1700000000;
  // The whole object is compared as text, which fixes every key, their order, and the JSON
  // escaping of the quote and newline in output. "sealed" appears because the row is a secret line
  // with no stored seal, so it is computed. The default prev and hash print as zeros.
  EXPECT_EQ(
      R"({"type":"event","seq":3,"kind":"line","member":"m1","name":"Al",)"
      R"("line":"2d6","output":"\"7\"\n","output_cut":false,"secret":true,)"
      R"("time":1700000000,"ref":0,"text":"","run":0,"commitment":"",)"
      R"("client_seed":"","server_seed":"","salt":"","files":"",)"
      R"("sealed":"bc57fd68c71397ba63d6debd5f98d1809c206dbabe3d1f6dc246f061c1fb2b77",)"
      R"("prev":"0000000000000000000000000000000000000000000000000000000000000000",)"
      R"("hash":"0000000000000000000000000000000000000000000000000000000000000000"})",
      EventJson(e, "Al"));
  // The seal is that of the line, whoever is shown it.
  EXPECT_EQ("bc57fd68c71397ba63d6debd5f98d1809c206dbabe3d1f6dc246f061c1fb2b77",
            fair::SealedDigest("", "2d6", "\"7\"\n", false));
  // The seeds' events carry their fields, and the chain's hashes.
  e = EventRow();
  e.seq = 4;
  e.kind = EventRow::Kind::kSeedReveal;
  e.run = 2;
  e.server_seed = "ab";
  e.prev.fill(0x11);
  e.hash.fill(0xEE);
  const std::string reveal = EventJson(e, "Al");
  // Only substrings are checked here, so the seed fields and the hex of prev and hash are pinned
  // without restating the whole object; the bytes 0x11 and 0xEE print as "11" and "ee".
  for (const char* field :
       {R"("kind":"seed_reveal")", R"("run":2)", R"("commitment":"")",
        R"("client_seed":"")", R"("server_seed":"ab")",
        R"("prev":"1111111111111111111111111111111111111111111111111111111111111111")",
        R"("hash":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee")"}) {
    EXPECT_NE(std::string::npos, reveal.find(field)) << field << " in " << reveal;
  }
  // With the default bound, no number fields are printed.
  EXPECT_EQ(R"({"type":"error","code":"bad_token","message":"no \"x\""})",
            ErrorJson("bad_token", "no \"x\""));
  // The numbers of a bound come after the words, those it has only.
  RefusalBound bound;
  bound.limit = 20;
  bound.retry_after = 0;
  // limit and retry_after are set while window_seconds is not, so only those two numbers appear,
  // and a retry_after of 0 is still printed.
  EXPECT_EQ(
      R"({"type":"error","code":"rate_limited","message":"m","limit":20,"retry_after":0})",
      ErrorJson("rate_limited", "m", bound));
}

TEST(ProtocolTest, TranscriptTextNamesEveryKind) {
  // e is reused across rows, so each row sets kind, secret, line and output, while seq stays 12
  // and time stays at the epoch.
  EventRow e;
  e.seq = 12;
  e.time = 0;
  static const struct {
    EventRow::Kind kind;
    bool secret;
    const char* line;
    const char* output;
    const char* text;
  } kCases[] = {
      {EventRow::Kind::kJoin, false, "", "", "#12 1970-01-01 00:00:00Z Al joined\n"},
      {EventRow::Kind::kLine, false, "2d6", "7",
       "#12 1970-01-01 00:00:00Z Al> 2d6\n7\n"},
      {EventRow::Kind::kLine, true, "2d6", "7\n",
       "#12 1970-01-01 00:00:00Z Al (secret)> 2d6\n7\n"},
      {EventRow::Kind::kLine, true, "", "",
       "#12 1970-01-01 00:00:00Z Al made a secret roll\n"},
      {EventRow::Kind::kClose, false, "", "",
       "#12 1970-01-01 00:00:00Z GM closed the room\n"},
  };
  for (const auto& c : kCases) {
    e.kind = c.kind;
    e.secret = c.secret;
    e.line = c.line;
    e.output = c.output;
    // kClose prints "GM" on its own, so the name passed for that row does not appear in its text.
    EXPECT_EQ(std::string(c.text),
              TranscriptText(e, c.kind == EventRow::Kind::kClose ? "" : "Al"))
        << c.text;
  }
}

}  // namespace
}  // namespace nuruka
