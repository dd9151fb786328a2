// The rounding of the digit generator's step 9 and the fraction digits
// after it, from the exact expansion of the rounded value where that tells
// them: for one value, and for both ends of a scaling bracket at once.
#pragma once

#include <cstdint>

#include "textio/real/chain_bracket.h"
#include "textio/real/decimal_digits.h"
#include "textio/real/extended80.h"
#include "textio/real/positive_extended.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// 0.5 / 10^k, 10^k formed by k multiplications, for every digit count the
// rounding step can meet (digits_left never exceeds the largest budget,
// 23). The compiler evaluates them in the same 80-bit arithmetic, rounded
// to nearest, that the unit would use at run time; up to 10^27 every
// product is exact anyway.
inline constexpr int max_budget = 23;

struct RoundingTable {
    long double half[max_budget + 1];
};

constexpr RoundingTable make_rounding_table() {
    RoundingTable t = {};
    long double power = 1;
    for (int k = 0; k <= max_budget; ++k) {
        t.half[k] = 0.5L / power;
        power = power * 10;
    }
    return t;
}

inline constexpr RoundingTable rounding_table = make_rounding_table();

// The rounding of step 9: x plus half a unit of the last of `count`
// digits, when x reaches it, then the integer part taken off, which is 0
// or 1 (x lies below 1.5 here, and x - 1 is exact); whether it was 1, the
// carry into the leading place. The program's own value comes this way,
// and every value with its digits: it is inlined where it is used.
[[gnu::always_inline]] inline bool round_at(PositiveExtended& x, std::int32_t count) {
    const Extended80 half = Extended80::at(&rounding_table.half[count]);
    if (!x.is_zero() && !x.below(half)) x.add(half);
    const bool carry = x.integer_part() == 1;
    if (carry) x.drop_integer_part();
    return carry;
}

// The rounding and the fraction digits of step 9 for x, from its exact
// expansion: whether the rounding carries into the leading place, and the
// `count` digits as one integer. False when the expansion cannot tell them
// (write_fraction_digits then takes the steps one by one).
struct RoundedDigits {
    bool carry;
    std::uint64_t digits;
};

[[gnu::always_inline]] inline bool rounded_digits_inline(PositiveExtended x, std::int32_t count,
                                                         RoundedDigits* out) {
    const bool carry = round_at(x, count);
    std::uint64_t digits = 0;
    if (count > 0 && !expansion_digits(x.significand(), x.exponent(), count, &digits)) {
        return false;
    }
    *out = {carry, digits};
    return true;
}

// The same for the scaling bracket's two ends. Where a 64-bit product is
// one instruction, in line: neither end waits for the other, and a call
// for each passes them through memory. On i386 each product is emulated in
// 32-bit halves, and one copy out of line keeps the program's image, which
// holds every route, at its size (in line it grows by about 1 KB).
#if defined(__SIZEOF_INT128__)
[[gnu::always_inline]] inline bool rounded_digits(PositiveExtended x, std::int32_t count,
                                                  RoundedDigits* out) {
#else
[[gnu::noinline]] inline bool rounded_digits(PositiveExtended x, std::int32_t count,
                                              RoundedDigits* out) {
#endif
    return rounded_digits_inline(x, count, out);
}

// The rounding and digits that both ends of the scaling bracket give, or
// false when they differ or either end's expansion cannot tell them.
[[gnu::always_inline]] inline bool rounded_digits_of_both(const ChainBracket& bracket,
                                                          std::int32_t count,
                                                          RoundedDigits* out) {
#if defined(__SIZEOF_INT128__)
    // The two ends share their exponent e, from -4 to -1: they lie at or
    // above the threshold, above 0.0999, and below one. For 1 to 19 digits
    // the half that rounds them lies at or below 0.05, below either end, so
    // round_at adds it. When it lies within 63 places of their last, its
    // bits past that place are a fraction with nothing further down, which
    // rounds both sums the same way unless it is a tie. A sum that does not
    // carry out of its 64 bits lies below 2^(e+1) <= 1, so the rounding
    // carries nothing into the carry place, and its digits are those of
    // its exact expansion, as expansion_digits tells them. Every other
    // case, the tie among them, takes the ends one by one.
    const Extended80 half = Extended80::at(&rounding_table.half[count]);
    const int e = bracket.low.exponent();
    const int d = e - half.unbiased_exponent();
    const std::uint64_t low = bracket.low.significand();
    const std::uint64_t high = bracket.high.significand();
    if (count >= 1 && count <= 19 && e < 0 && d >= 1 && d < 64) {
        const std::uint64_t aligned = half.significand() >> d;
        const std::uint64_t fraction = half.significand() << (64 - d);
        const std::uint64_t up = fraction > Extended80::integer_bit;
        const std::uint64_t high_sum = high + aligned;
        // high at or above low: a carry or all ones shows in high's sum
        // first.
        if (fraction != Extended80::integer_bit && high_sum >= aligned &&
            high_sum != ~std::uint64_t{0}) {
            std::uint64_t low_digits, high_digits;
            const bool low_told = expansion_digits_known(low + aligned + up, e, count, &low_digits);
            const bool high_told = expansion_digits_known(high_sum + up, e, count, &high_digits);
            if (!low_told || !high_told || low_digits != high_digits) return false;
            *out = {false, low_digits};
            return true;
        }
    }
#endif
    RoundedDigits low_end{}, high_end{};
    if (!rounded_digits(bracket.low, count, &low_end) ||
        !rounded_digits(bracket.high, count, &high_end) || low_end.carry != high_end.carry ||
        low_end.digits != high_end.digits) {
        return false;
    }
    *out = low_end;
    return true;
}

}  // namespace textio::real
