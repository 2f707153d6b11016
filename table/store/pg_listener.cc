#include "table/store/pg_listener.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "table/store/pg_store.h"

namespace nuruka {
namespace {

// How long the thread waits for the socket before it looks at stop_.
constexpr int kPollMilliseconds = 200;
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kLastRetry{5000};

bool ParseSeq(const std::string& word, int64_t* seq) {
  if (word.empty() || word.size() > 18) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  *seq = std::strtoll(word.c_str(), nullptr, 10);
  return *seq > 0;
}

}  // namespace

PgListener::PgListener(std::string conninfo, std::string process,
                       Handlers handlers)
    : conninfo_(std::move(conninfo)),
      process_(std::move(process)),
      handlers_(std::move(handlers)) {}

std::unique_ptr<PgListener> PgListener::Start(const std::string& conninfo,
                                              const std::string& process,
                                              Handlers handlers,
                                              std::string* error) {
  std::unique_ptr<PgListener> listener(
      new PgListener(conninfo, process, std::move(handlers)));
  if (!listener->Connect(error)) return nullptr;
  listener->thread_ = std::thread([l = listener.get()] { l->Run(); });
  return listener;
}

PgListener::~PgListener() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (conn_ != nullptr) PQfinish(conn_);
}

bool PgListener::Connect(std::string* error) {
  if (conn_ != nullptr) PQfinish(conn_);
  conn_ = PQconnectdb(conninfo_.c_str());
  bool ok = conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK;
  if (ok) {
    // The server's notices (a connection ended by an administrator) are
    // not for the room server's output; a lost connection is handled.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    PGresult* r =
        PQexec(conn_, (std::string("LISTEN ") + PgStore::kChannel).c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  if (ok) {
    // The process's sign of life, held as long as this connection lives.
    const std::string lock_class = std::to_string(PgStore::kLifeLockClass);
    const std::string key = std::to_string(PgStore::LifeLockKey(process_));
    const char* values[] = {lock_class.c_str(), key.c_str()};
    PGresult* r = PQexecParams(
        conn_, "SELECT pg_try_advisory_lock($1::int4, $2::int4)", 2, nullptr,
        values, nullptr, nullptr, 0);
    ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 &&
         std::string(PQgetvalue(r, 0, 0)) == "t";
    PQclear(r);
  }
  if (!ok && error != nullptr) {
    // Only whether it failed: libpq's reasons may quote the connection
    // string, which the store's own errors take care to mask.
    *error = "cannot listen to PostgreSQL's notifications";
  }
  return ok;
}

void PgListener::Dispatch(const std::string& payload,
                          const std::string& process,
                          const Handlers& handlers) {
  std::istringstream words(payload);
  std::string type, from;
  words >> type >> from;
  if (type == "e" && from != process) {
    std::string room, seq_word, kind;
    int64_t seq = 0;
    if (words >> room >> seq_word >> kind && ParseSeq(seq_word, &seq) &&
        handlers.event) {
      handlers.event(room, seq, EventKindOf(kind));
    }
  } else if (type == "p" && from != process && !from.empty()) {
    std::string room, flag, list;
    if (words >> room >> flag >> list && (flag == "g" || flag == "-") &&
        handlers.presence) {
      std::vector<std::string> members;
      if (list != "-") {
        std::istringstream ids(list);
        for (std::string id; std::getline(ids, id, ',');) {
          if (!id.empty()) members.push_back(id);
        }
      }
      handlers.presence(from, room, flag == "g", std::move(members));
    }
  } else if (type == "r" && from == process) {
    std::string member;
    if (words >> member && handlers.release) handlers.release(member);
  }
}

void PgListener::Run() {
  std::chrono::milliseconds retry = kFirstRetry;
  bool lost = false;
  while (!stop_) {
    if (lost) {
      // Waits in small steps, so that a stop is not held up.
      const auto until = std::chrono::steady_clock::now() + retry;
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        poll(nullptr, 0, kPollMilliseconds);
      }
      if (stop_) break;
      if (!Connect(nullptr)) {
        retry = std::min(retry * 2, kLastRetry);
        continue;
      }
      lost = false;
      retry = kFirstRetry;
      if (handlers_.lost) handlers_.lost();
    }
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    const int ready = fd.fd < 0 ? -1 : poll(&fd, 1, kPollMilliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0 || !PQconsumeInput(conn_) ||
        PQstatus(conn_) != CONNECTION_OK) {
      lost = true;
      continue;
    }
    while (PGnotify* n = PQnotifies(conn_)) {
      Dispatch(n->extra != nullptr ? n->extra : "", process_, handlers_);
      PQfreemem(n);
    }
  }
}

}  // namespace nuruka
