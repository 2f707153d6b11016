// Tested by chart_test.cc.
#include "front/odds/web_chart.h"

#include <vector>

#include "front/odds/chart.h"
#include "front/odds/column.h"
#include "front/odds/wording.h"
#include "rules/odds/odds.h"

namespace nuruka {

bool OddsChartOfLine(std::string_view line, std::string* text) {
  std::vector<OddsColumn> columns(1);
  columns[0].line.assign(line);
  const OddsStatus status =
      ComputeOdds(columns[0].line.c_str(), &columns[0].odds);
  if (status != OddsStatus::kOk) {
    *text = OddsErrorMessage(line, status, columns[0].odds);
    return false;
  }
  *text = OddsChart(columns);
  return true;
}

}  // namespace nuruka

const char* nuruka_odds_chart(const char* line) {
  // One answer at a time, as the contract says.
  static std::string answer;
  nuruka::OddsChartOfLine(line, &answer);
  return answer.c_str();
}
