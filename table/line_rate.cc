#include "table/line_rate.h"

#include <algorithm>

namespace nuruka {

bool LineRate::Take(const std::string& member, int64_t now) {
  std::deque<int64_t>& times = recent_[member];
  while (!times.empty() && times.front() <= now - window_seconds_) {
    times.pop_front();
  }
  if (static_cast<int64_t>(times.size()) >= lines_) return false;
  times.push_back(now);
  return true;
}

std::optional<int64_t> LineRate::RetryAfter(const std::string& member,
                                            int64_t now) const {
  if (lines_ <= 0) return std::nullopt;
  auto found = recent_.find(member);
  if (found == recent_.end()) return 0;
  const std::deque<int64_t>& times = found->second;
  const auto lines = static_cast<std::size_t>(lines_);
  if (times.size() < lines) return 0;
  // The next line is taken once at most lines - 1 of those counted are in
  // the window, which is when the lines-th newest has left it.
  const int64_t elapsed =
      std::max<int64_t>(now - times[times.size() - lines], 0);
  return elapsed >= window_seconds_ ? 0 : window_seconds_ - elapsed;
}

}  // namespace nuruka
