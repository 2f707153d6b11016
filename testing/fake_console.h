// Test-only console: lines typed in advance, every byte shown kept.
#ifndef NURUKA_TESTING_FAKE_CONSOLE_H_
#define NURUKA_TESTING_FAKE_CONSOLE_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace nuruka {

class FakeConsole : public Console {
 public:
  // `input` is what the user types, handed over a line at a time (newline
  // kept), however long: the engine cuts long lines itself.
  explicit FakeConsole(std::string input = "") : input_(std::move(input)) {}

  void Type(std::string_view more) { input_ += more; }

  // Called at the start of every read, while nuruka waits for input.
  void OnRead(std::function<void()> hook) { on_read_ = std::move(hook); }

  bool ReadLine(std::string* line) override {
    if (on_read_) on_read_();
    const std::string_view rest = std::string_view(input_).substr(pos_);
    const std::size_t n = LineLength(rest, rest.size());
    line->assign(rest.substr(0, n));
    pos_ += n;
    ++reads_;
    return !line->empty();
  }
  void Write(std::string_view bytes) override { shown_ += bytes; }
  void Flush() override {}

  const std::string& shown() const { return shown_; }
  void ClearShown() { shown_.clear(); }
  int reads() const { return reads_; }

 private:
  std::string input_;
  std::size_t pos_ = 0;
  std::string shown_;
  int reads_ = 0;
  std::function<void()> on_read_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_FAKE_CONSOLE_H_
