// Background rolls: ld, ld1..ld6 and ldc<three dice>.
#ifndef NURUKA_RULES_BACKGROUND_BACKGROUND_H_
#define NURUKA_RULES_BACKGROUND_BACKGROUND_H_

#include <cstdint>

namespace nuruka {

struct Session;
enum class Flow;

// Rolls on background table choice `table` (1..6; anything else as 1) and
// emits "[a,b,c]text" for each entry chosen.
void disaster(Session& s, int32_t table);

// Emits the text that the three typed dice of `num` (e.g. 111) select, or
// "[エラー]" when num is not three such dice.
void re_dis(Session& s, int32_t num);

// True when the ldc line carries a number above 100 (only then is it a
// command at all).
bool IsReDisLine(const char* line);

Flow DisasterCommand(Session& s, const char* line);  // ld...
Flow ReDisCommand(Session& s, const char* line);     // ldc<number above 100>

}  // namespace nuruka

#endif  // NURUKA_RULES_BACKGROUND_BACKGROUND_H_
