// Background rolls: ld, ld1..ld6 and ldc<three dice>.
#ifndef NURUKA_RULES_BACKGROUND_BACKGROUND_H_
#define NURUKA_RULES_BACKGROUND_BACKGROUND_H_

#include <cstdint>

namespace nuruka {

class Channels;
class RandomSource;

// Rolls on background table choice `table` (1..6; anything else as 1) and
// emits "[a,b,c]text" for each entry chosen.
void disaster(Channels& out, RandomSource& rng, int32_t table);

// Emits the text that the three typed dice of `num` (e.g. 111) select, or
// "[エラー]" when num is not three such dice.
void re_dis(Channels& out, int32_t num);

}  // namespace nuruka

#endif  // NURUKA_RULES_BACKGROUND_BACKGROUND_H_
