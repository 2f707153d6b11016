// ApiRoutes: the HTTP API of doc/table-api.md (create a room, join it, the
// members, the game master's downloads), one route per shape of path.  Runs
// on the engine thread, inside its batch (room_hub.h): the answer it gives
// is sent once the batch is committed.
#ifndef NURUKA_TABLE_API_ROUTES_H_
#define NURUKA_TABLE_API_ROUTES_H_

#include <string>
#include <vector>

#include "table/http_util.h"

namespace nuruka {
namespace server_internal {

class RoomHub;

class ApiRoutes {
 public:
  // `hub` must outlive the routes.
  explicit ApiRoutes(RoomHub* hub);

  // Answers `req`, whose path is `path` (path[0] == "api").  `base` is the
  // address the client used, for the links of a new room.
  StringResponse Answer(const StringRequest& req,
                        const std::vector<std::string>& path,
                        const std::string& base);

 private:
  // The answer that refuses with `r`, with the bound it is about.
  StringResponse Refused(Refusal r);
  Refusal GameMaster(const std::string& room, const StringRequest& req,
                     Caller* gm);
  // The room's export, as JSON (fair/export.h).
  StringResponse Export(const std::string& room, const StringRequest& req);
  StringResponse Transcript(const std::string& room, const StringRequest& req,
                            bool as_json);
  StringResponse Files(const std::string& room, const StringRequest& req,
                       const std::string& member, const std::string* name);

  RoomHub* hub_;
  RoomService* rooms_;
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_API_ROUTES_H_
