// Tested by read_back_test.cc.
#include "reading/read_back.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "reading/parts.h"
#include "text/utf8.h"
#include "platform/console.h"

namespace nuruka {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// More stretches than this are summed up as "ほか".
constexpr std::size_t kMaxQuoted = 2;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The first byte of a two-byte CP932 character, whose second byte may
// look like ASCII ("攻" is 0x8D 0x55, a U).
bool IsLeadByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

// Whether `line` holds an upper-case ASCII letter of its own, not the
// second byte of a Japanese character.
bool HasUpperCase(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (IsLeadByte(line[i])) {
      ++i;
    } else if (line[i] >= 'A' && line[i] <= 'Z') {
      return true;
    }
  }
  return false;
}

std::string AsciiQuote(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      text += c;
    } else {
      text += kReplacement;
    }
  }
  return text;
}

// A stretch of the line around bytes its command skips, widened over the
// letters next to them that it does read, so that a word the player typed
// is quoted whole: of "damage" nuruka reads the d.
struct Stretch {
  std::size_t begin;
  std::size_t end;
};

std::vector<Stretch> SkippedStretches(const LineReading& r) {
  const std::string& line = r.line;
  const auto odd = [&](std::size_t i) {
    return r.skipped[i] && !IsBlank(line[i]);
  };
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < line.size();) {
    if (!odd(i) && !IsLetter(line[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    bool holds_odd = false;
    while (i < line.size() && (odd(i) || IsLetter(line[i]))) {
      holds_odd = holds_odd || odd(i);
      ++i;
    }
    if (holds_odd) stretches.push_back({begin, i});
  }
  return stretches;
}

class Wording {
 public:
  Wording(const LineReading& r, const QuoteText& quote)
      : r_(r), quote_(quote) {}

  std::string Quote(std::string_view bytes) const {
    return "「" + (quote_ ? quote_(bytes) : AsciiQuote(bytes)) + "」";
  }

  // What the stretch does: which of its bytes the command reads.
  std::string SayStretch(const Stretch& s) const {
    std::string read;
    for (std::size_t i = s.begin; i < s.end; ++i) {
      if (r_.skipped[i]) continue;
      if (!read.empty()) read += " と ";
      read += r_.line[i];
    }
    const std::string quoted =
        Quote(std::string_view(r_.line).substr(s.begin, s.end - s.begin));
    if (read.empty()) return quoted + "は読みません";
    return quoted + "の " + read + " を読みます";
  }

  std::string SayStretches(const std::vector<Stretch>& stretches) const {
    std::string text;
    for (std::size_t i = 0; i < stretches.size() && i < kMaxQuoted; ++i) {
      if (i > 0) text += "、";
      text += SayStretch(stretches[i]);
    }
    if (stretches.size() > kMaxQuoted) text += "、ほか";
    return text;
  }

 private:
  const LineReading& r_;
  const QuoteText& quote_;
};

bool HasDice(const std::vector<ExprTerm>& terms) {
  for (const ExprTerm& term : terms) {
    if (term.kind != ExprTerm::Kind::kConstant) return true;
  }
  return false;
}

// What the command does, and whether that deserves a warning of itself.
struct Said {
  Said(std::string text_in, std::string why_in = "", bool warn_in = false,
       bool ends_run_in = false)
      : text(std::move(text_in)),
        why(std::move(why_in)),
        warn(warn_in),
        ends_run(ends_run_in) {}
  std::string text;
  std::string why;  // said after it in brackets, with the other notes
  bool warn;
  bool ends_run;
};

Said SayExpression(const LineReading& r, const Wording& w) {
  if (!r.expression_read) {
    // A line that opens with a byte no expression opens with is logged and
    // shows nothing: a typo or a word, never what was meant.
    const std::string first =
        IsBlank(r.line[0]) ? "行頭の空白" : w.Quote(r.line.substr(0, 1));
    return {"何もしません", first + "で始まる行は式として読みません", true};
  }
  if (r.line.empty()) return {"0 を出します", "空の式"};
  return {DescribeTerms(r.terms) +
          (HasDice(r.terms) ? " を振ります" : " を計算します")};
}

Said SayCommand(const LineReading& r, const LineState& state,
                const Wording& w) {
  const CommandArguments& a = r.arguments;
  switch (r.command.command) {
    case Command::kCursedDiceOn:
      return {"呪われたダイスのモードにします"};
    case Command::kJackpotOn:
      return {"ラズモのモードにします", "呪われたダイスの間は何もしません"};
    case Command::kJackpotOff:
      return {"ラズモのモードを解除します"};
    case Command::kExit:
      return {"終了します", "", false, true};
    case Command::kShowScrambledLog:
      if (state.locked_dat == LineState::Known::kNo) {
        return {"Locked.dat がないので終了します", "", true, true};
      }
      return {"Locked.dat の暗号化ログを表示します"};
    case Command::kLuckStock:
      return {"ラックストックを切り替えます"};
    case Command::kReDis:
      return {Format("経歴表の出目 %d の項目を出します", a.numbers[0])};
    case Command::kNothing:
      return {"何もしません", "ldc の後の数が 101 未満です", true};
    case Command::kDisaster:
      return {Format("経歴表 %d を振ります", a.numbers[0])};
    case Command::kRate:
      return {DescribeRating(r.request) + " で振ります"};
    case Command::kStartScrambledLog:
      return {"暗号化ログ Locked.dat を書き始めます"};
    case Command::kCheck:
      if (a.count < 2) {
        return {"[エラー] を出します", "c の後に「レーティングd出目」がありません",
                true};
      }
      return {"レーティング表を引きます", Format("レーティング %d、出目 %d",
                                                  a.numbers[0], a.numbers[1])};
    case Command::kMake:
      if (a.word.empty()) {
        return {"キャラクターを作ります", "種族コードがありません", true};
      }
      return {"キャラクターを作ります", "種族コード" + w.Quote(a.word)};
    case Command::kReplay:
      if (a.count < 1) {
        return {"「メモリーデータが見つかりません」と出します",
                "m の後に数がありません", true};
      }
      return {Format("M%d.txt を再生します", a.numbers[0])};
    case Command::kGlow:
      return {Format("成長を %d 回振ります", a.numbers[0])};
    case Command::kRecord:
      if (a.count < 1) {
        return {"何もしません", "set m の後に数がありません", true};
      }
      return {Format("M%d.txt への記録を始めます", a.numbers[0]),
              "end で始まる行で終わります"};
    case Command::kExpression:
      return SayExpression(r, w);
  }
  return Said("");
}

// The same line in the other state of the scrambled log, when that is not
// known: lr and co change their meaning once co has run.
std::string SayOtherState(const LineReading& r) {
  switch (r.other_command.command) {
    case Command::kLuckStock:
      return "co の後ならラックストックを切り替えます";
    case Command::kCheck:
      return "co の後なら c の表引きとして読みます";
    default:
      return "";
  }
}

bool IsPlainExit(std::string_view line) {
  return line == "e" || line == "end" || line == "E";
}

ReadBack ReadRecorded(std::string_view line, const LineState& state) {
  ReadBack back;
  if (line.substr(0, 3) == "end") {
    back.text = Format("記録を終えて M%d.txt に書き込みます", state.recording_num);
  } else {
    back.text =
        Format("M%d.txt に記録します（今は実行しません）", state.recording_num);
  }
  return back;
}

}  // namespace

ReadBack ReadLineBack(std::string_view typed, const LineState& state,
                      const QuoteText& quote) {
  const std::size_t first = LineLength(typed);
  const bool cut = first < typed.size();
  const std::string_view command_line = typed.substr(0, first);
  if (state.recording) return ReadRecorded(command_line, state);

  const LineReading r = ReadCommandLine(std::string(command_line), state);
  const Wording w(r, quote);
  const Said said = SayCommand(r, state, w);

  ReadBack back;
  back.ends_run = said.ends_run;
  back.warn = said.warn;
  std::vector<std::string> notes;
  if (!said.why.empty()) notes.push_back(said.why);
  const std::vector<Stretch> stretches = SkippedStretches(r);
  if (!stretches.empty() && r.expression_read && !IsPlainExit(r.line)) {
    back.warn = true;
    notes.push_back(w.SayStretches(stretches));
  }
  if (HasUpperCase(r.line) && !IsPlainExit(r.line)) {
    back.warn = true;
    notes.push_back("大文字は小文字と別の文字です");
  }
  if (said.ends_run && r.command.command == Command::kExit &&
      !IsPlainExit(r.line)) {
    back.warn = true;
    notes.push_back("e で始まる行はすべて終了です");
  }
  if (r.depends_on_scrambled_log) notes.push_back(SayOtherState(r));
  if (cut) {
    back.warn = true;
    notes.push_back(Format("%zu バイトを超える分は次の行として実行します",
                           kMaxLineBytes));
  }

  if (r.repeats_previous) {
    back.text = "空行は前の行" + w.Quote(r.line) + "を繰り返します: ";
  }
  back.text += said.text;
  if (!notes.empty()) {
    back.text += "（";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (i > 0) back.text += "。";
      back.text += notes[i];
    }
    back.text += "）";
  }
  return back;
}

}  // namespace nuruka
