// The constants that a RealKind selects for the real-number text form, and
// the other constants of the digit generator.
#pragma once

#include <cstdint>

#include "textio/real/format_real.h"

namespace textio::real {

struct KindConstants {
    std::int32_t max_len;  // default width
    std::int32_t min_len;  // smallest width honoured in the scientific form
    std::int32_t exp_len;  // room for "E", sign and exponent digits
    long double correction;
    // The significand of 1 - correction, rounded to nearest as the unit
    // rounds it; its exponent is -1. The integer form of the digit
    // generator compares with it.
    std::uint64_t one_minus_significand;
};

// A tolerance c = significand * 2^(-64 - shift), an exact 80-bit value.
struct Tolerance {
    std::uint64_t significand;
    int shift;
};

constexpr long double tolerance_value(Tolerance t) {
    long double value = static_cast<long double>(t.significand);  // exact: 64 bits
    for (int i = 0; i < 64 + t.shift; ++i) value = value / 2;     // exact: halving
    return value;
}

// RN(1 - c) * 2^64: 2^64 less the significand shifted right, the bits
// shifted out rounding the difference to nearest, ties to even.
constexpr std::uint64_t one_minus_significand(Tolerance t) {
    const std::uint64_t whole = t.significand >> t.shift;
    const std::uint64_t rest = t.significand & ((std::uint64_t{1} << t.shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (t.shift - 1);
    // 2^64 - whole - rest/2^shift: the fraction 1 - rest/2^shift rounds up
    // to keep 2^64 - whole when rest is below half.
    std::uint64_t result = 0 - whole;
    if (rest > half || (rest == half && (result & 1))) result -= 1;
    return result;
}

constexpr KindConstants kind(std::int32_t max_len, std::int32_t min_len, std::int32_t exp_len,
                             Tolerance t) {
    return {max_len, min_len, exp_len, tolerance_value(t), one_minus_significand(t)};
}

// The tolerances 1e-9, 1e-15, 1e-16 and 1e-14 as exact 80-bit values, a
// few units in the last place below the nearest extended value of each.
constexpr Tolerance tolerance_1e9 = {0x89705F4136B4A58Cu, 29};
constexpr Tolerance tolerance_1e15 = {0x901D7CF73AB0ACCAu, 49};
constexpr Tolerance tolerance_1e16 = {0xE69594BEC44DE13Eu, 53};
constexpr Tolerance tolerance_1e14 = {0xB424DC35095CD7FFu, 46};

constexpr KindConstants kind_constants[] = {
    kind(16, 8, 4, tolerance_1e9),    // kind_single
    kind(23, 9, 5, tolerance_1e15),   // kind_double
    kind(25, 10, 6, tolerance_1e16),  // kind_extended
    kind(23, 10, 6, tolerance_1e14),  // kind_int64
    kind(25, 10, 0, tolerance_1e16),  // kind_fixed4
    kind(25, 10, 6, tolerance_1e16),  // kind_float128
};
static_assert(sizeof kind_constants / sizeof kind_constants[0] == kind_float128 + 1);

// make_request takes no width for the kind's longest text, which no shorter
// one replaces.
constexpr bool every_kind_longest_at_least_shortest() {
    for (const KindConstants& k : kind_constants) {
        if (k.max_len < k.min_len) return false;
    }
    return true;
}
static_assert(every_kind_longest_at_least_shortest());

// One tenth as the nearest extended value.
constexpr long double one_tenth = 0xCCCCCCCCCCCCCCCDp-67L;

}  // namespace textio::real
