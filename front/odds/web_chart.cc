// Tested by chart_test.cc, and in the page by front/web/test/web.test.mjs.
#include "front/odds/web_chart.h"

#include <vector>

#include "front/odds/chart.h"
#include "front/odds/column.h"
#include "front/odds/wording.h"

namespace nuruka {

OddsStatus OddsChartOfLine(std::string_view line, std::string_view shown,
                           std::string* text) {
  std::vector<OddsColumn> columns(1);
  columns[0].line.assign(line);  // NUL-terminated for the roll
  const OddsStatus status =
      ComputeOdds(columns[0].line.c_str(), &columns[0].odds);
  if (status != OddsStatus::kOk) {
    *text = OddsErrorMessage(shown, status, columns[0].odds);
    return status;
  }
  columns[0].line.assign(shown);
  *text = OddsChart(columns);
  return status;
}

}  // namespace nuruka
