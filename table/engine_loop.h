// EngineLoop: the room server's one engine thread, and how the network
// threads hand it work.
//
// Jobs run one after another in the order they were posted.  They are run
// in batches: the loop takes every job queued, up to max_jobs or until
// max_time has passed, runs them between the batch's Begin and End (which
// the server makes one transaction of the rooms: group commit, so that many
// lines cost one sync of the disk), and only then goes on.  What a job of
// the batch has to send waits for End; see RoomHub.
//
// Post and Stop are thread-safe; Run is called by the engine thread only.
#ifndef NURUKA_TABLE_ENGINE_LOOP_H_
#define NURUKA_TABLE_ENGINE_LOOP_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace nuruka {
namespace server_internal {

class EngineLoop {
 public:
  using Job = std::function<void()>;

  struct Batch {
    std::function<void()> begin;
    std::function<void()> end;
  };

  // `batch.begin` runs before a batch's first job and `batch.end` after its
  // last, on the engine thread.
  EngineLoop(Batch batch, std::size_t max_jobs,
             std::chrono::microseconds max_time);
  EngineLoop(const EngineLoop&) = delete;
  EngineLoop& operator=(const EngineLoop&) = delete;

  // Any thread.  Queues `job`; after Stop it is dropped.
  void Post(Job job);

  // Runs batches until Stop.  The batch in hand when Stop comes is finished
  // (begun and ended); the jobs still queued are dropped.
  void Run();

  // Any thread.
  void Stop();

  // Drops the jobs still queued (they may hold sessions); call once Run has
  // returned.
  void Clear();

 private:
  const Batch batch_;
  const std::size_t max_jobs_;
  const std::chrono::microseconds max_time_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;  // guarded by mutex_
  bool stopped_ = false;  // guarded by mutex_
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_ENGINE_LOOP_H_
