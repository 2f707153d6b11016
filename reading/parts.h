// The parts of a roll line in words, as the roll reads them: for a rating
// roll its rating, rising, critical value, bonus and modifier; for an
// expression its terms.  Japanese terms as nuruka uses them, UTF-8.
// nuruka-odds heads its odds with them and every read-back of a roll line
// uses them (read_back.h).
#ifndef NURUKA_READING_PARTS_H_
#define NURUKA_READING_PARTS_H_

#include <string>
#include <vector>

#include "rules/expression/expr.h"
#include "rules/rating/rating_roll.h"

namespace nuruka {

// "レーティング 20、クリティカル値 10、1回目の出目に +2（12 まで）、修正 +3"
std::string DescribeRating(const RatingRequest& request);

// "2d6 + 3 - 20c10（8）": dice as they are thrown (d is 2d6).
std::string DescribeTerms(const std::vector<ExprTerm>& terms);

}  // namespace nuruka

#endif  // NURUKA_READING_PARTS_H_
