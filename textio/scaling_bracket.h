// Where the chain of rounded multiplications by ten that scales a small
// value up to its first digit ends, bounded without running it. Each step
// of the chain rounds to a 64-bit significand, which moves the product by
// at most 2^-64 of itself; after n steps the result lies within a factor
// (1 +- 2^-64)^n of the exact product x 10^n. That product is known here
// to 2^-127 from a table of powers of ten, so the chain's result lies in a
// bracket of about 3n units in its last place. When the bracket settles
// the count of steps and every digit the value then gives, the chain need
// not run; otherwise it does (real_text.cpp).
#pragma once

#include <cstdint>

#include "platform/placement.h"
#include "textio/extended80.h"
#include "textio/positive_extended.h"
#include "textio/wide_multiply.h"

namespace textio::internal {

// 10^n = (high 2^64 + low) 2^(power_of_ten_exponent(n) - 127), the 128
// bits truncated: at most one unit of the last of them below the power.
struct PowerOfTen {
    std::uint64_t high;
    std::uint64_t low;
};

// floor(n log2 10), from 217706 / 2^16 for log2 10 (checked below for
// every power in the table).
constexpr int power_of_ten_exponent(int n) { return (n * 217706) >> 16; }

// The longest chain bracketed: the bracket's width grows with it, and a
// double's smallest normal value takes 308 steps.
inline constexpr int max_bracketed_steps = 340;

struct PowersOfTen {
    PowerOfTen power[max_bracketed_steps + 1];
    bool exponents_hold;  // power_of_ten_exponent gives every power's
};

// The powers in exact arithmetic on 32-bit limbs (no 128-bit type on
// i386), each truncated to its first 128 bits.
constexpr PowersOfTen make_powers_of_ten() {
    constexpr int limbs = 40;  // 10^340 has 1130 bits
    std::uint32_t value[limbs] = {1};
    int used = 1;
    PowersOfTen t = {};
    t.exponents_hold = true;
    for (int n = 0; n <= max_bracketed_steps; ++n) {
        int top_bits = 32;
        while (!(value[used - 1] >> (top_bits - 1))) --top_bits;
        const int length = 32 * (used - 1) + top_bits;  // bits of 10^n
        // Bit i of the power shifted so that its top bit is bit 127.
        auto bit = [&](int i) -> std::uint64_t {
            const int source = i - 128 + length;
            if (source < 0) return 0;
            return (value[source / 32] >> (source % 32)) & 1;
        };
        std::uint64_t high = 0, low = 0;
        for (int i = 127; i >= 64; --i) high = (high << 1) | bit(i);
        for (int i = 63; i >= 0; --i) low = (low << 1) | bit(i);
        t.power[n] = {high, low};
        if (power_of_ten_exponent(n) != length - 1) t.exponents_hold = false;
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t product = std::uint64_t{value[i]} * 10 + carry;
            value[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) value[used++] = static_cast<std::uint32_t>(carry);
    }
    return t;
}

RT_RARELY_READ inline constexpr PowersOfTen powers_of_ten_128 = make_powers_of_ten();
static_assert(powers_of_ten_128.exponents_hold);
static_assert(powers_of_ten_128.power[0].high == std::uint64_t{1} << 63 &&
              powers_of_ten_128.power[0].low == 0);
static_assert(powers_of_ten_128.power[19].high == 0x8AC7230489E80000u &&
              power_of_ten_exponent(19) == 63);
static_assert(powers_of_ten_128.power[max_bracketed_steps].high == 0xAF87023B9BF0EE6Au &&
              powers_of_ten_128.power[max_bracketed_steps].low == 0xEB8FAD7C7F8680B4u &&
              power_of_ten_exponent(max_bracketed_steps) == 1129);

// m 2^(e - 63), for m with its top bit set.
inline PositiveExtended positive_extended(std::uint64_t m, int e) {
    return PositiveExtended(Extended80(static_cast<std::uint16_t>(e + Extended80::exponent_bias), m));
}

// x 10^n, with x = m 2^(e - 63), to its first 64 bits: h 2^(exponent - 63)
// with h truncated, so that the exact product lies at or above h and below
// h + 2 (one unit for the bits cut off, far less than one for the power's
// own truncation).
struct Scaled {
    std::uint64_t significand;
    int exponent;
};

inline Scaled scaled_by_power_of_ten(std::uint64_t m, int e, int n) {
    const PowerOfTen& p = powers_of_ten_128.power[n];
    const WideProduct upper = multiply_wide(m, p.high);
    const WideProduct lower = multiply_wide(m, p.low);
    const std::uint64_t middle = upper.low + lower.high;
    const std::uint64_t top = upper.high + static_cast<std::uint64_t>(middle < upper.low);
    // m p lies in [2^190, 2^192): its top word has its top bit or the next.
    const int exponent = e + power_of_ten_exponent(n);
    if (top >> 63) return {top, exponent + 1};
    return {(top << 1) | (middle >> 63), exponent};
}

// The chain's end for a value x: n, the steps it takes to reach the
// threshold t, and the values of the format between which its result lies.
struct ScalingBracket {
    int steps;
    PositiveExtended low;
    PositiveExtended high;
};

// The bracket of the chain that multiplies x (a normal value below 2^-14)
// by ten while it lies below t (0.1 less a tolerance); false when the
// chain is too long, or when the bracket leaves the count of steps open
// or spans a power of two.
inline bool bracket_scaling(const PositiveExtended& x, const Extended80& t, ScalingBracket* out) {
    // x lies in [2^e, 2^(e+1)). For n = floor(-(e+1) log10 2), x 10^n
    // lies in [1/20, 1), and so above t, or, one step on, in [1/2, 1).
    // 78913 / 2^18 stands for log10 2 well enough for every e met here.
    const int e = x.exponent();
    int n = (-(e + 1) * 78913) >> 18;
    if (n + 1 > max_bracketed_steps) return false;
    Scaled s = scaled_by_power_of_ten(x.significand(), e, n);
    if (positive_extended(s.significand, s.exponent).below(t)) {
        s = scaled_by_power_of_ten(x.significand(), e, ++n);
    }
    // The chain's result x_n: (1 - 2^-64)^n >= 1 - n 2^-64, and for these
    // n (1 + 2^-64)^n <= 1 + 2n 2^-64; the product is below 2^64 units and
    // the exact one below s + 2, so x_n lies above s - n - 1 and below
    // s + 2n + 3 units.
    const std::uint64_t width_down = static_cast<std::uint64_t>(n) + 1;
    const std::uint64_t width_up = 2 * static_cast<std::uint64_t>(n) + 3;
    if (s.significand - Extended80::integer_bit < width_down ||
        ~s.significand < width_up) {
        return false;  // a power of two inside: the last place changes there
    }
    const PositiveExtended low = positive_extended(s.significand - width_down, s.exponent);
    const PositiveExtended high = positive_extended(s.significand + width_up, s.exponent);
    // x_n >= low >= t: the chain has stopped by n. x_(n-1) lies below
    // high / 10, and high / 10 lies below t when it does so rounded to
    // nearest, t being a value of the format: then the chain has not
    // stopped before n.
    if (low.below(t)) return false;
    PositiveExtended previous = high;
    previous.divide_by_ten();
    if (!previous.below(t)) return false;
    *out = {n, low, high};
    return true;
}

}  // namespace textio::internal
