// The constants that a RealKind selects for the real-number text form, and
// the other constants of the digit generator.
#pragma once

#include <cstdint>

#include "textio/real_text.h"

namespace textio::internal {

struct KindConstants {
    std::int32_t max_len;  // default width
    std::int32_t min_len;  // smallest width honoured in the scientific form
    std::int32_t exp_len;  // room for "E", sign and exponent digits
    long double correction;
};

// The corrections are the exact 80-bit values (significand x 2^k) of the
// tolerances 1e-9, 1e-15, 1e-16 and 1e-14, a few units in the last place
// below the nearest extended value of each.
constexpr long double correction_1e9 = 0x89705F4136B4A58Cp-93L;
constexpr long double correction_1e15 = 0x901D7CF73AB0ACCAp-113L;
constexpr long double correction_1e16 = 0xE69594BEC44DE13Ep-117L;
constexpr long double correction_1e14 = 0xB424DC35095CD7FFp-110L;

constexpr KindConstants kind_constants[] = {
    {16, 8, 4, correction_1e9},    // kind_single
    {23, 9, 5, correction_1e15},   // kind_double
    {25, 10, 6, correction_1e16},  // kind_extended
    {23, 10, 6, correction_1e14},  // kind_int64
    {25, 10, 0, correction_1e16},  // kind_fixed4
    {25, 10, 6, correction_1e16},  // kind_float128
};
static_assert(sizeof kind_constants / sizeof kind_constants[0] == kind_float128 + 1);

// One tenth as the nearest extended value.
constexpr long double one_tenth = 0xCCCCCCCCCCCCCCCDp-67L;

}  // namespace textio::internal
