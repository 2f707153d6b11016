// The in-line marker with which a result reports an argument it has no
// answer for (a rating term or lookup outside the table, an ldc number that
// is no three dice).
#ifndef NURUKA_RULES_ERROR_MARKER_H_
#define NURUKA_RULES_ERROR_MARKER_H_

#include "platform/cp932.h"

namespace nuruka {

inline constexpr char kErrorMarker[] = "[エラー]";

}  // namespace nuruka

#endif  // NURUKA_RULES_ERROR_MARKER_H_
