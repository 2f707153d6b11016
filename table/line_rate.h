// LineRate: the rate limit on each member's lines, at most `lines` in any
// `window_seconds`.  A line refused for the rate is not counted; one
// refused afterwards, for what it is, is.  Kept in memory only: a member
// served by two processes has the limit at each.
//
// Tested by line_rate_test.cc.
#ifndef NURUKA_TABLE_LINE_RATE_H_
#define NURUKA_TABLE_LINE_RATE_H_

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace nuruka {

class LineRate {
 public:
  LineRate(int lines, int64_t window_seconds)
      : lines_(lines), window_seconds_(window_seconds) {}

  // Counts a line of `member` sent at `now` (seconds); false, and not
  // counted, when it is past the limit.
  bool Take(const std::string& member, int64_t now);

  // The seconds from `now` until Take would count the member's next line
  // (0: at once); none when no line is ever taken (`lines` is 0).
  std::optional<int64_t> RetryAfter(const std::string& member,
                                    int64_t now) const;

  // Forgets the member's lines (the member is gone).
  void Forget(const std::string& member) { recent_.erase(member); }

 private:
  int lines_;
  int64_t window_seconds_;
  // The times of each member's recent lines, oldest first.
  std::map<std::string, std::deque<int64_t>> recent_;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_LINE_RATE_H_
