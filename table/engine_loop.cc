/*
 * Runs posted jobs on one thread in the order they came, grouped into batches bracketed by
 * batch_.begin and batch_.end. The mutex guards only the queue and the stop flag.
 */
#include "table/engine_loop.h"

#include <utility>

namespace nuruka {
namespace server_internal {

// A max_jobs of 0 is raised to 1, so each batch runs at least the job it woke for.
EngineLoop::EngineLoop(Batch batch, std::size_t max_jobs,
                       std::chrono::microseconds max_time)
    : batch_(std::move(batch)),
      max_jobs_(max_jobs < 1 ? 1 : max_jobs),
      max_time_(max_time) {}

void EngineLoop::Post(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void EngineLoop::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
      if (stopped_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    batch_.begin();
    const auto started = std::chrono::steady_clock::now();
    std::size_t done = 0;
    for (;;) {
      // Jobs run with the lock released; it is taken again only to pop the next job, so Post is
      // never blocked by a running job.
      job();
      ++done;
      // The bounds keep a batch's first client from waiting on a long
      // queue behind it: past them the batch is committed and sent.
      if (done >= max_jobs_ ||
          std::chrono::steady_clock::now() - started >= max_time_) {
        break;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.empty() || stopped_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    batch_.end();
  }
}

void EngineLoop::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

void EngineLoop::Clear() {
  // The jobs are swapped out under the lock. They are destroyed after the lock is released, since
  // dropped is declared first.
  std::deque<Job> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(jobs_);
}

}  // namespace server_internal
}  // namespace nuruka
