// One line given to nuruka-odds, with its odds: a column of its tables and
// a colour of its chart.
#ifndef NURUKA_FRONT_ODDS_COLUMN_H_
#define NURUKA_FRONT_ODDS_COLUMN_H_

#include <string>

#include "rules/odds/odds.h"

namespace nuruka {

struct OddsColumn {
  std::string line;  // as given, any bytes (shown through SafeText)
  LineOdds odds;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_ODDS_COLUMN_H_
