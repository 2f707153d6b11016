/*
 * Tracks who is connected to each room: local clients counted per member, and each other process's
 * last report per room. Connected and Gone adjust the local counts, and Share announces only that
 * local part. Heard records or drops a remote report, and Json merges both sides. Renewed
 * periodically reshares and expires silent processes.
 */
#include "table/presence.h"

#include <iterator>
#include <utility>

#include "table/protocol.h"

namespace nuruka {
namespace server_internal {

Presence::Presence(Announce announce) : announce_(std::move(announce)) {}

void Presence::Connected(const std::string& room, const std::string& member,
                         bool game_master) {
  Here& here = here_[room];
  if (game_master) {
    ++here.game_masters;
  } else {
    ++here.members[member];
  }
}

void Presence::Gone(const std::string& room, const std::string& member,
                    bool game_master) {
  auto found = here_.find(room);
  // Gone without a matching Connected changes nothing, and no count drops below zero.
  if (found == here_.end()) return;
  Here& here = found->second;
  if (game_master) {
    if (here.game_masters > 0) --here.game_masters;
  } else {
    auto clients = here.members.find(member);
    // A member stays listed until their last client goes: with two pages open and one gone, they
    // are still listed.
    if (clients != here.members.end() && --clients->second == 0) {
      here.members.erase(clients);
    }
  }
  // here_ keeps only rooms with clients, so Renewed stops sharing a room once it empties.
  if (here.game_masters == 0 && here.members.empty()) here_.erase(found);
}

void Presence::Share(const std::string& room) {
  std::vector<std::string> members;
  bool game_master = false;
  auto found = here_.find(room);
  if (found != here_.end()) {
    game_master = found->second.game_masters > 0;
    for (const auto& [member, clients] : found->second.members) {
      members.push_back(member);
    }
  }
  // With no clients here this announces no game master and no members, which Heard takes as nobody
  // there.
  announce_(room, game_master, members);
}

std::string Presence::Json(const std::string& room) const {
  std::set<std::string> members;
  bool game_master = false;
  auto here = here_.find(room);
  if (here != here_.end()) {
    game_master = here->second.game_masters > 0;
    for (const auto& [member, clients] : here->second.members) {
      members.insert(member);
    }
  }
  auto elsewhere = elsewhere_.find(room);
  if (elsewhere != elsewhere_.end()) {
    for (const auto& [from, e] : elsewhere->second) {
      game_master = game_master || e.game_master;
      members.insert(e.members.begin(), e.members.end());
    }
  }
  return PresenceJson(std::vector<std::string>(members.begin(), members.end()),
                      game_master);
}

void Presence::Heard(const std::string& from, const std::string& room,
                     bool game_master, const std::vector<std::string>& members,
                     Time now) {
  // A report of nobody drops this process's entry at once, and the room once no process is left.
  if (!game_master && members.empty()) {
    auto found = elsewhere_.find(room);
    if (found != elsewhere_.end()) {
      found->second.erase(from);
      if (found->second.empty()) elsewhere_.erase(found);
    }
    return;
  }
  Elsewhere& e = elsewhere_[room][from];
  e.game_master = game_master;
  e.members = std::set<std::string>(members.begin(), members.end());
  e.heard = now;
}

std::vector<std::string> Presence::Renewed(Time now) {
  // Only each kRepeatEvery-th call does work: with 5, calls one to four return nothing and the
  // fifth shares and expires.
  if (++renewals_ < kRepeatEvery) return {};
  renewals_ = 0;
  for (const auto& [room, here] : here_) Share(room);
  std::vector<std::string> changed;
  for (auto room = elsewhere_.begin(); room != elsewhere_.end();) {
    bool forgot = false;
    for (auto from = room->second.begin(); from != room->second.end();) {
      // Strictly longer than kForgotten: a report heard at t0 is kept at t0+15s and dropped at
      // t0+16s.
      if (now - from->second.heard > kForgotten) {
        from = room->second.erase(from);
        forgot = true;
      } else {
        ++from;
      }
    }
    if (forgot) changed.push_back(room->first);
    room = room->second.empty() ? elsewhere_.erase(room) : std::next(room);
  }
  return changed;
}

}  // namespace server_internal
}  // namespace nuruka
