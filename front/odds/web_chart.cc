// Tested by chart_test.cc, and in the page by front/web/test/web.test.mjs
// and front/web/test/odds_target.test.mjs.
#include "front/odds/web_chart.h"

#include <vector>

#include "front/odds/chart.h"
#include "front/odds/column.h"
#include "front/odds/odds_at.h"
#include "front/odds/wording.h"
#include "text/utf8.h"

namespace nuruka {
namespace {

// The bytes of the first CP932 character of `bytes`: two after a lead byte
// (81 to 9F, E0 to FC), else one.
std::size_t Cp932CharSize(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const bool two = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  return two && bytes.size() >= 2 ? 2 : 1;
}

// `folded` (UTF-8) as nuruka reads it: its ASCII as it is, and each other
// character as the CP932 code at its place in `cp932`.  The two go
// character for character, as a fold and an encoder that both map one
// character to one keep them.
std::string ReadBytes(std::string_view folded, std::string_view cp932) {
  std::string bytes;
  while (!folded.empty()) {
    const Utf8Char c = FirstUtf8Char(folded);
    const std::size_t size = c.kind == Utf8Char::Kind::kChar ? c.size : 1;
    const std::size_t code = cp932.empty() ? 0 : Cp932CharSize(cp932);
    if (c.kind == Utf8Char::Kind::kChar && c.code < 0x80) {
      bytes += static_cast<char>(c.code);
    } else {
      bytes.append(cp932.substr(0, code));
    }
    folded.remove_prefix(size);
    cp932.remove_prefix(code);
  }
  return bytes;
}

}  // namespace

OddsStatus OddsChartOfLine(std::string_view line, std::string_view shown,
                           std::string* text, std::optional<int32_t> target,
                           std::string* chances) {
  if (chances != nullptr) chances->clear();
  std::vector<OddsColumn> columns(1);
  columns[0].line.assign(line);  // NUL-terminated for the roll
  const OddsStatus status =
      ComputeOdds(columns[0].line.c_str(), &columns[0].odds);
  if (status != OddsStatus::kOk) {
    *text = OddsErrorMessage(shown, status, columns[0].odds);
    return status;
  }
  columns[0].line.assign(shown);
  *text = OddsChart(columns, target);
  if (target && chances != nullptr) {
    *chances = ChancesAtText(OddsAt(columns[0].odds, *target));
  }
  return status;
}

OddsStatus OddsChartOfTyped(std::string_view typed, std::string_view cp932,
                            std::optional<int32_t> target, std::string* shown,
                            std::string* text, std::string* chances) {
  *shown = FoldFullWidth(typed);
  return OddsChartOfLine(ReadBytes(*shown, cp932), *shown, text, target,
                         chances);
}

}  // namespace nuruka
