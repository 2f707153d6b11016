// Game data, fixed by the background rules: a roll with a given seed must
// name the same entries in every run and every version.
// Tested by background_test.cc.
#include "rules/background/background_lists.h"

namespace nuruka {

const int32_t s_dis[kDisListEntries] = {
    3,   4,   6,   11,  12,  13,  14,  15,  17,  18,  19,  20,  26,  27,
    31,  33,  34,  35,  36,  40,  43,  47,  55,  58,  63,  65,  66,  69,
    70,  77,  79,  80,  81,  83,  84,  86,  87,  91,  92,  94,  95,  99,
    103, 105, 107, 109, 110, 114, 117, 121, 122, 123, 130,
};

const int32_t s_dis2[kDisTriples][3] = {
    {15, 40, 79},   {15, 40, 2},   {27, 4, 18},   {27, 30, 4},
    {35, 63, 109},  {19, 94, 18},  {91, 18, 107}, {15, 72, 77},
    {87, 65, 66},   {83, 87, 123}, {30, 84, 76},  {100, 39, 79},
    {101, 39, 79},  {85, 51, 105}, {54, 44, 94},  {54, 44, 4},
    {54, 4, 18},    {54, 94, 18},  {6, 12, 46},   {86, 12, 6},
    {3, 18, 71},
};

}  // namespace nuruka
