/*
 * Routes /api requests by path shape and method to the room service. POST /api/rooms creates a
 * room, GET /api/server gives the server's public key, and POST /api/rooms/<id>/members joins one.
 * The GET routes under a room give its members, the export, the transcript and a member's files.
 * Each refusal from the room service becomes a response through Refused. The game master's
 * downloads first pass GameMaster, and a successful join also tells the hub.
 */
#include "table/api_routes.h"

#include <map>
#include <utility>

#include "fair/export.h"
#include "fair/fair.h"
#include "table/protocol.h"
#include "table/room_hub.h"

namespace nuruka {
namespace server_internal {
namespace {

constexpr int kTranscriptPage = 500;

}  // namespace

ApiRoutes::ApiRoutes(RoomHub* hub) : hub_(hub), rooms_(hub->rooms()) {}

StringResponse ApiRoutes::Refused(Refusal r) {
  // No route is rate limited: no caller is needed for the bound.
  return RefusalResponse(r, rooms_->Bound(r, Caller{}));
}

// Passes any authentication refusal through unchanged, and turns an authenticated caller without
// the game_master flag into kNotGameMaster.
Refusal ApiRoutes::GameMaster(const std::string& room,
                                const StringRequest& req,
                                Caller* gm) {
  Refusal r = rooms_->Authenticate(room, BearerToken(req), gm);
  if (r == Refusal::kOk && !gm->game_master) r = Refusal::kNotGameMaster;
  return r;
}

StringResponse ApiRoutes::Answer(const StringRequest& req,
                                const std::vector<std::string>& path,
                                const std::string& base) {
  // path[0] == "api"; the routes, one per shape of path.
  const bool get = req.method() == http::verb::get;
  const bool post = req.method() == http::verb::post;
  // The two-segment routes are tried first, because every room-scoped route below needs at least
  // four segments.
  if (path.size() == 2 && path[1] == "rooms") {
    if (!post) return JsonError(http::status::method_not_allowed, "bad_method", "use POST");
    std::string name;
    ProtocolError error;
    if (!ParseCreateRoom(req.body(), &name, &error)) {
      return JsonError(http::status::bad_request, error.code, error.message);
    }
    RoomService::NewRoom room;
    Refusal r = rooms_->CreateRoom(name, &room);
    if (r != Refusal::kOk) return Refused(r);
    // The tokens ride in the fragment, which browsers never send.
    return Json(http::status::created,
                NewRoomJson(room.room, room.gm_token, room.invite_token,
                            base + "/#room=" + room.room + "&token=" + room.gm_token,
                            base + "/#room=" + room.room + "&invite=" + room.invite_token));
  }
  if (path.size() == 2 && path[1] == "server") {
    if (!get) return JsonError(http::status::method_not_allowed, "bad_method", "use GET");
    // With no server key the answer still succeeds, with an empty key field.
    const fair::ServerKey* key = rooms_->server_key();
    return Json(http::status::ok,
                ServerKeyJson(key == nullptr ? "" : fair::Hex(key->public_key())));
  }
  // What is left must be /api/rooms/<id>/<what>...; a bad room id is answered as not found before
  // the method is looked at.
  if (path.size() < 4 || path[1] != "rooms" || !IsId(path[2])) {
    return JsonError(http::status::not_found, "not_found", "no such address");
  }
  const std::string& room = path[2];
  const std::string& what = path[3];
  // Joining reads no bearer token: the invite from the body is what Join checks.
  if (path.size() == 4 && what == "members" && post) {
    std::string invite, name, client_seed;
    ProtocolError error;
    if (!ParseJoin(req.body(), &invite, &name, &client_seed, &error)) {
      return JsonError(http::status::bad_request, error.code, error.message);
    }
    RoomService::NewMember member;
    Refusal r = rooms_->Join(room, invite, name, client_seed, &member);
    if (r != Refusal::kOk) return Refused(r);
    hub_->Joined(room);  // its clients get the join event
    return Json(http::status::created, NewMemberJson(member.member, member.token));
  }
  // Every other room route is GET only, so a POST or PUT to an unknown room path gets 405, not
  // 404.
  if (!get) {
    return JsonError(http::status::method_not_allowed, "bad_method", "use GET");
  }
  // Any authenticated member may list the members, not only the game master.
  if (path.size() == 4 && what == "members") {
    Caller caller;
    Refusal r = rooms_->Authenticate(room, BearerToken(req), &caller);
    if (r != Refusal::kOk) return Refused(r);
    return Json(http::status::ok, MembersJson(rooms_->Members(caller)));
  }
  if (path.size() == 4 && what == "export") return Export(room, req);
  if (path.size() == 4 && (what == "transcript.txt" || what == "transcript.json")) {
    return Transcript(room, req, what == "transcript.json");
  }
  // files/<member> lists the member's files and files/<member>/<name> downloads one; the name
  // pointer is null for the list.
  if ((path.size() == 5 || path.size() == 6) && what == "files" && IsId(path[4])) {
    return Files(room, req, path[4], path.size() == 6 ? &path[5] : nullptr);
  }
  return JsonError(http::status::not_found, "not_found", "no such address");
}

StringResponse ApiRoutes::Transcript(
    const std::string& room, const StringRequest& req,
    bool as_json) {
  Caller gm;
  Refusal r = GameMaster(room, req, &gm);
  if (r != Refusal::kOk) return Refused(r);
  // Member ids to names, used to label each event; in the text form an id missing from the list
  // gets an empty name through operator[].
  std::map<std::string, std::string> names;
  for (const MemberRow& m : rooms_->Members(gm)) names[m.id] = m.name;
  std::vector<EventRow> events;
  int64_t after = 0;
  // Pages through every event by sequence number, 500 at a time, until a page comes back empty.
  // For example, pages ending at seq 500 and 730 are followed by an empty one, which ends the
  // loop.
  for (;;) {
    std::vector<EventRow> page = rooms_->EventsAfter(gm, after, kTranscriptPage);
    if (page.empty()) break;
    after = page.back().seq;
    for (EventRow& e : page) events.push_back(std::move(e));
  }
  if (as_json) return Json(http::status::ok, TranscriptJson(events, names));
  std::string text;
  for (const EventRow& e : events) text += TranscriptText(e, names[e.member]);
  // The text goes out through Json and then gets its content type replaced; prepare_payload sets
  // the length headers once the headers are final.
  StringResponse res = Json(http::status::ok, std::move(text));
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::content_disposition, "attachment; filename=\"transcript.txt\"");
  res.prepare_payload();
  return res;
}

StringResponse ApiRoutes::Export(const std::string& room,
                                 const StringRequest& req) {
  Caller gm;
  Refusal r = GameMaster(room, req, &gm);
  if (r != Refusal::kOk) return Refused(r);
  fair::Export exported;
  // Export may still refuse after the game master is authenticated, and that refusal is answered
  // like any other.
  r = rooms_->Export(gm, &exported);
  if (r != Refusal::kOk) return Refused(r);
  StringResponse res = Json(http::status::ok, fair::WriteExport(exported));
  res.set(http::field::content_disposition,
          "attachment; filename=\"room-" + room + "-export.json\"");
  res.prepare_payload();
  return res;
}

StringResponse ApiRoutes::Files(const std::string& room,
                                  const StringRequest& req,
                                  const std::string& member,
                                  const std::string* name) {
  Caller gm;
  Refusal r = GameMaster(room, req, &gm);
  if (r != Refusal::kOk) return Refused(r);
  std::map<std::string, std::string> files;
  r = rooms_->MemberFiles(gm, member, &files);
  if (r != Refusal::kOk) return Refused(r);
  if (name == nullptr) return Json(http::status::ok, FileListJson(files));
  auto found = files.find(*name);
  if (found == files.end()) {
    return JsonError(http::status::not_found, "no_such_file",
                     "the member has no file of that name");
  }
  // The bytes as nuruka wrote them (CP932), as the console's files are.
  StringResponse res = Json(http::status::ok, found->second);
  // The stored bytes go out unchanged as a binary download, named through DownloadName.
  res.set(http::field::content_type, "application/octet-stream");
  res.set(http::field::content_disposition,
          "attachment; filename=\"" + DownloadName(*name) + "\"");
  res.prepare_payload();
  return res;
}

}  // namespace server_internal
}  // namespace nuruka
