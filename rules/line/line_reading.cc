// Tested by reading/read_back_test.cc, whose every read-back starts here,
// and by tests/utf8_terminal_test.cc through nuruka-utf8's line check.
#include "rules/line/line_reading.h"

#include <cstring>

namespace nuruka {
namespace {

// Gathers the terms of an expression line and the bytes it skips.
class TermsAndSkips : public ExprTermSink {
 public:
  explicit TermsAndSkips(LineReading* reading) : reading_(reading) {}
  void OnTerm(const ExprTerm& term) override {
    reading_->terms.push_back(term);
  }
  void OnSkipped(std::size_t at) override { reading_->skipped[at] = true; }

 private:
  LineReading* reading_;
};

void SkipFrom(std::size_t from, LineReading* r) {
  for (std::size_t i = from; i < r->skipped.size(); ++i) r->skipped[i] = true;
}

}  // namespace

LineReading ReadCommandLine(const std::string& typed, const LineState& state) {
  LineReading r;
  r.line = typed.substr(0, std::strlen(typed.c_str()));
  if (r.line.empty() && !state.previous.empty()) {
    r.line = state.previous.substr(0, std::strlen(state.previous.c_str()));
    if (!r.line.empty() && r.line.back() == '\n') r.line.pop_back();
    r.repeats_previous = true;
  }
  r.skipped.assign(r.line.size(), false);
  const char* line = r.line.c_str();

  const bool on = state.scrambled_log == LineState::Known::kYes;
  r.command = ClassifyLine(line, on);
  if (state.scrambled_log == LineState::Known::kUnknown) {
    r.other_command = ClassifyLine(line, true);
    r.depends_on_scrambled_log = r.other_command.command != r.command.command;
  }

  switch (r.command.command) {
    case Command::kRate: {
      std::vector<std::size_t> skipped;
      r.request = ReadRatingRequest(line, &skipped);
      for (std::size_t at : skipped) r.skipped[at] = true;
      break;
    }
    case Command::kExpression: {
      TermsAndSkips sink(&r);
      r.expression_read = ReadExpression(line, &sink);
      if (!r.expression_read) SkipFrom(0, &r);
      break;
    }
    default:
      r.arguments = ReadArguments(r.command.command, line);
      SkipFrom(r.arguments.scanned, &r);
      break;
  }
  return r;
}

}  // namespace nuruka
