// The browser page's console: what nuruka shows, handed to the page in
// pieces as it is written.
//
// The page never reads through here: it hands each typed line to the engine
// itself (front/web/web_run.h).  Output is held until a piece is big enough
// to be worth a message to the page, or until Flush(), which the run calls
// after every typed line; so a long roll (1000000d6, g1000000) reaches the
// page while it runs, in pieces of about kPieceBytes, and an ordinary
// command in one piece.
#ifndef NURUKA_FRONT_WEB_WEB_CONSOLE_H_
#define NURUKA_FRONT_WEB_WEB_CONSOLE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace nuruka {

class WebConsole : public Console {
 public:
  // Receives the shown bytes, in order, exactly as nuruka wrote them.
  using Sink = std::function<void(std::string_view bytes)>;

  // A piece is handed over once this many bytes are held.
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  explicit WebConsole(Sink sink) : sink_(std::move(sink)) {}
  WebConsole(const WebConsole&) = delete;
  WebConsole& operator=(const WebConsole&) = delete;

  // Always false: the page feeds typed lines to the engine directly.
  bool ReadLine(std::string* line) override;
  void Write(std::string_view bytes) override;
  // Hands over everything held (nothing if nothing is).
  void Flush() override;

 private:
  Sink sink_;
  std::string held_;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_WEB_WEB_CONSOLE_H_
