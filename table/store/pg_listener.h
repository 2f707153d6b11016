// PgListener: what the other processes sharing one PostgreSQL database
// announce (PgStore::kChannel), heard on a connection and a thread of its
// own and handed on: an event committed by another process, a request to
// let a run's lease go.  The events table stays the truth; a notification
// only says where to look.  Its connection also holds the process's sign
// of life (PgStore::kLifeLockClass), which ends with the connection: a
// process that dies leaves its runs to the others at once.  When the connection is lost, notifications may
// have been missed: once it is back (tried again every half second to
// five seconds), `lost` says so, and the server reads again what it keeps.
#ifndef NURUKA_TABLE_STORE_PG_LISTENER_H_
#define NURUKA_TABLE_STORE_PG_LISTENER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "table/store/store.h"

struct pg_conn;

namespace nuruka {

class PgListener {
 public:
  struct Handlers {
    // Another process committed `room`'s event `seq`.
    std::function<void(const std::string& room, int64_t seq,
                       EventRow::Kind kind)> event;
    // Another process asks for `member`'s run, whose lease is held here.
    std::function<void(const std::string& member)> release;
    // Who is connected to `room` at another process, `from`.
    std::function<void(const std::string& from, const std::string& room,
                       bool game_master, std::vector<std::string> members)>
        presence;
    // Listening again after the connection was lost.
    std::function<void()> lost;
  };

  // Listens on the database `conninfo` names, for the process `process`
  // (its own announcements are not handed on).  Null, and *error (without
  // the password), if the first connection fails.  The handlers are
  // called on the listener's thread.
  static std::unique_ptr<PgListener> Start(const std::string& conninfo,
                                           const std::string& process,
                                           Handlers handlers,
                                           std::string* error);
  ~PgListener();  // stops listening
  PgListener(const PgListener&) = delete;
  PgListener& operator=(const PgListener&) = delete;

  // Handles one notification's payload (public for tests).
  static void Dispatch(const std::string& payload, const std::string& process,
                       const Handlers& handlers);

 private:
  PgListener(std::string conninfo, std::string process, Handlers handlers);
  // Connects and listens; false if either fails.
  bool Connect(std::string* error);
  void Run();

  const std::string conninfo_;
  const std::string process_;
  const Handlers handlers_;
  pg_conn* conn_ = nullptr;  // owned; the thread's once it runs
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_PG_LISTENER_H_
