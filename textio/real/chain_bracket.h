// Where the digit generator's chains of rounded steps by ten end, bounded
// without running them: the chain that multiplies a small value by ten up
// to its first digit, and the one that divides a large value by ten until
// it lies below 2^64. Each step rounds to a 64-bit significand, which moves
// its result by at most half a unit in its last place: 2^-64 of itself
// near 2^63, half that near 2^64. The significands of a chain's results
// are spread evenly over that range, so after n steps their relative
// errors sum to about 0.72n 2^-64, and provably to at most 0.7214n + 1.35
// (chain_error_sum_bound). The exact x 10^n or x / 10^n is known here to
// 2^-63 from a table of powers of ten, so the chain's result lies in a
// bracket of about 0.72n to 1.45n units in its last place on either side
// (0.8 of that for a chain of divisions), as its significand lies near
// 2^63 or near 2^64. When the bracket settles the count of steps and every
// digit the value then gives, the chain need not run; otherwise it does
// (format_real.cpp).
#pragma once

#include <cstdint>

#include "platform/placement.h"
#include "textio/real/extended80.h"
#include "textio/real/positive_extended.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// 10^n = p 2^(power_of_ten_exponent(n) - 63), p truncated to 64 bits: at
// most one unit of its last place below the power.
using PowerOfTen = std::uint64_t;

// floor(n log2 10), from 217706 / 2^16 for log2 10 (checked below for
// every power in the table).
constexpr int power_of_ten_exponent(int n) { return (n * 217706) >> 16; }

// The longest chains bracketed: the bracket's width grows with them. A
// double's smallest value (subnormal as a double, normal once widened)
// takes 324 multiplications, and its largest value 289 divisions.
inline constexpr int max_multiplications = 340;
inline constexpr int max_divisions = 300;

struct PowersOfTen {
    PowerOfTen power[max_divisions + 1 + max_multiplications];  // from 10^-300
    bool exponents_hold;  // power_of_ten_exponent gives every power's

    constexpr const PowerOfTen& of(int n) const { return power[n + max_divisions]; }
};

// A number of up to 40 32-bit limbs, lowest first, in exact arithmetic (no
// 128-bit type on i386), for building the table at compile time.
struct Limbs {
    static constexpr int count = 40;  // 10^340 has 1130 bits
    std::uint32_t limb[count];

    constexpr int bit_length() const {
        int top = count - 1;
        while (top > 0 && limb[top] == 0) --top;
        int bits = 32;
        while (bits > 0 && !(limb[top] >> (bits - 1))) --bits;
        return 32 * top + bits;
    }

    // The first 64 bits, truncated, as a power's significand.
    constexpr PowerOfTen first_64_bits() const {
        const int length = bit_length();
        std::uint64_t bits = 0;
        for (int i = 63; i >= 0; --i) {
            const int source = i - 64 + length;
            bits = (bits << 1) | (source < 0 ? 0 : (limb[source / 32] >> (source % 32)) & 1);
        }
        return bits;
    }

    constexpr void multiply_by_ten() {
        std::uint64_t carry = 0;
        for (std::uint32_t& l : limb) {
            const std::uint64_t product = std::uint64_t{l} * 10 + carry;
            l = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }

    // floor(value / 10): so floor(2^K / 10^n) one division at a time.
    constexpr void divide_by_ten() {
        std::uint64_t rest = 0;
        for (int i = count - 1; i >= 0; --i) {
            const std::uint64_t part = (rest << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(part / 10);
            rest = part % 10;
        }
    }
};

// 10^n from its 1, and 10^-n from floor(2^K / 10^n) with K = 1279, which
// keeps more than 64 bits down to 10^-300 (the first 64 bits of the floor
// are those of 2^K / 10^n truncated).
constexpr PowersOfTen make_powers_of_ten() {
    constexpr int k = 1279;
    PowersOfTen t = {};
    t.exponents_hold = true;
    Limbs up = {{1}};
    for (int n = 0; n <= max_multiplications; ++n) {
        t.power[max_divisions + n] = up.first_64_bits();
        if (power_of_ten_exponent(n) != up.bit_length() - 1) t.exponents_hold = false;
        up.multiply_by_ten();
    }
    Limbs down = {};
    down.limb[k / 32] = std::uint32_t{1} << (k % 32);
    for (int n = 1; n <= max_divisions; ++n) {
        down.divide_by_ten();
        t.power[max_divisions - n] = down.first_64_bits();
        if (power_of_ten_exponent(-n) != down.bit_length() - 1 - k) t.exponents_hold = false;
    }
    return t;
}

RT_RARELY_READ inline constexpr PowersOfTen powers_of_ten_64 = make_powers_of_ten();
static_assert(powers_of_ten_64.exponents_hold);
static_assert(powers_of_ten_64.of(0) == std::uint64_t{1} << 63);
static_assert(powers_of_ten_64.of(19) == 0x8AC7230489E80000u && power_of_ten_exponent(19) == 63);
static_assert(powers_of_ten_64.of(max_multiplications) == 0xAF87023B9BF0EE6Au &&
              power_of_ten_exponent(max_multiplications) == 1129);
static_assert(powers_of_ten_64.of(-1) == 0xCCCCCCCCCCCCCCCCu && power_of_ten_exponent(-1) == -4);
static_assert(powers_of_ten_64.of(-max_divisions) == 0xAB70FE17C79AC6CAu &&
              power_of_ten_exponent(-max_divisions) == -997);

// x 10^n, with x = m 2^(e - 63), to its first 64 bits: h 2^(exponent - 63)
// with h truncated. m times the power's own 64 bits lies at most m, less
// than 2^64, below m 10^n in their 128-bit product; that is one unit of h
// when h is the product's top word, two when the top word lacks its top
// bit and h takes one bit of the next. With the bits cut off, the exact
// product lies at or above h and below h + 3.
struct Scaled {
    std::uint64_t significand;
    int exponent;
};

// Which of the two cases comes up is random, so the shift is chosen
// without a branch.
inline Scaled scaled_by_power_of_ten(std::uint64_t m, int e, int n) {
    const WideProduct product = multiply_wide(m, powers_of_ten_64.of(n));
    // m p lies in [2^126, 2^128): its top word has its top bit or the next.
    const std::uint64_t short_by_one = (product.high >> 63) ^ 1;
    const int exponent = e + power_of_ten_exponent(n) + 1 - static_cast<int>(short_by_one);
    return {(product.high << short_by_one) | ((product.low >> 63) & short_by_one), exponent};
}

// A chain's end: n, the count of its steps, and the values of the format
// between which its result lies.
struct ChainBracket {
    int steps;
    PositiveExtended low;
    PositiveExtended high;
};

// How far one step of a chain may move its result, in fifths of a unit in
// its last place, times two. A product by ten drops three or four bits,
// rounded to nearest: up to half a unit. A quotient by ten, m 2^k / 5 for
// the significand m, is a whole number of fifths of a unit: the nearest
// value lies within two of them. Relative to a result of significand m_i,
// that is c 2^-64 (2^63 / m_i), c = 1 or 4/5: up to c 2^-64 near 2^63,
// half that near 2^64.
inline constexpr int multiplication_error_fifths = 5;
inline constexpr int division_error_fifths = 4;

// B(n) 2^16, with B(n) a bound on the sum of 2^63 / m_i over a chain's n
// results. m_i = 2^63 2^f_i, f_i the fraction of log2 of the i-th result,
// and the results are x 10^(+-i) to a relative 2^-50: the f_i are a + i
// log2 10 or a - i log2 10 (mod 1) for some a, to within 2^-40. Over the
// whole circle 2^-f averages 1 / (2 ln 2) = 0.72135, and n points so
// evenly spread sum to at most 0.72135 n + 1.33 for every a and every n up
// to the longest chain bracketed: a test computes that maximum, which
// lies at the points where one f_i is 0. The sum never exceeds n either.
constexpr std::uint64_t chain_error_sum_bound(int n) {
    const std::uint64_t spread = 47275 * static_cast<std::uint64_t>(n) + 88000;
    const std::uint64_t each = static_cast<std::uint64_t>(n) << 16;
    return spread < each ? spread : each;
}

// The bracket of the result of n steps from x, given x 10^(+-n) as s and
// each step's relative error as c 2^-64 (2^63 / m_i). The exact value X
// lies at or above s and below s + 3 units in s's last place, and s + 3 <=
// 2^64 units when the bracket is formed at all. The steps move the result
// by a share of it, at most E = c 2^-64 B(n) in all (chain_error_sum_bound),
// so the drift counts in units of s: d = ceil(s E), s E being up to
// c B(n) for a significand near 2^64 and half that near 2^63. The product
// of the n factors (1 - e_i) is at least 1 - E, so the result lies at or
// above s (1 - E) >= s - d. The product of the (1 + e_i) is at most
// exp(E) <= 1 + E (1 + E) for E <= 1, so the result lies below (s + 3)(1
// + E (1 + E)) = s + 3 + s E + 3 E + (s + 3) E^2 < s + 3 + d + 1: a
// relative error E below 2^-50 makes 3 E and (s + 3) E^2 less than one
// unit together.
//
// d = ceil(y / 5) for y = s c B(n) 2^-64 fifths of a unit (y from s c
// B(n) 2^16 over 2^80). The division by five comes first, from n alone
// and so ahead of s: with c B(n) 2^16 / 5 rounded up to a whole number b
// (drift_bound), ceil(s b 2^-80) (drift_of) is d itself, or d + 1 when s c
// B(n) 2^16 / 5 lies within s 2^-80 < 2^-16 of a whole number of 2^80
// below it, which only widens the bracket. For a chain of products (c =
// 5) b is B(n) 2^16 exactly.
inline std::uint64_t drift_bound(int n, int error_fifths) {
    return (chain_error_sum_bound(n) * static_cast<std::uint64_t>(error_fifths) + 4) / 5;
}

inline std::uint64_t drift_of(const Scaled& s, std::uint64_t bound) {
    const WideProduct moved = multiply_wide(s.significand, bound);
    const bool below_unit = (moved.high & 0xFFFF) != 0 || moved.low != 0;
    return (moved.high >> 16) + static_cast<std::uint64_t>(below_unit);
}

// The bracket from s and its drift d: [s - d - 1, s + d + 4). False when a
// power of two lies inside, where the last place changes.
inline bool bracket_of(const Scaled& s, int n, std::uint64_t drift, ChainBracket* out) {
    const std::uint64_t width_down = drift + 1;
    const std::uint64_t width_up = drift + 4;
    if (s.significand - Extended80::integer_bit < width_down || ~s.significand < width_up) {
        return false;
    }
    *out = {n, PositiveExtended::from_parts(s.significand - width_down, s.exponent),
            PositiveExtended::from_parts(s.significand + width_up, s.exponent)};
    return true;
}

// Whether v / 10 is at most t, exactly, or false. With t = t_m 2^(e-63)
// and t_m at most 0xCCCCCCCCCCCCCCCC (every threshold lies below one
// tenth), floor(5 t_m / 4) = t_m + floor(t_m / 4) fits 64 bits, and that
// times 2^(e+3-63) is at most 10 t: v at most that will do.
inline bool tenth_at_most(const PositiveExtended& v, const Extended80& t) {
    const std::uint64_t tm = t.significand();
    if (tm > 0xCCCCCCCCCCCCCCCCu) return false;
    const Extended80 ten_t(static_cast<std::uint16_t>(t.biased_exponent() + 3), tm + (tm >> 2));
    return !v.above(ten_t);
}

// The first count of steps each chain tries: up to the first digit for a
// value below one (bracket_scaling), down below 2^64 for one at or above
// 2^64 (bracket_division).
constexpr int division_steps_guess(int e) {
    return (((e - 63) * log10_of_two_times_2_to_18) >> 18) + 1;
}

// The power of ten that either chain's first product takes, from e alone:
// n for n products, -n for n divisions. Both counts are floor((b - e)
// log10 2), b = -1 up to the first digit and 63 down below 2^64 (-floor(y)
// - 1 is floor(-y) for the division's y, never a whole number), so one
// product and one shift give either, with b chosen by a mask rather than
// a branch, which the compiler would make of a choice.
constexpr int first_power_index(int e) {
    const int down = (64 * log10_of_two_times_2_to_18) & -static_cast<int>(e >= 64);
    return ((-1 - e) * log10_of_two_times_2_to_18 + down) >> 18;
}

// The one formula gives each chain's own count, for every exponent of the
// format: from the smallest subnormal's to the largest.
constexpr bool first_power_index_holds() {
    for (int e = -16445; e <= 16383; ++e) {
        const int own =
            e >= 64 ? -division_steps_guess(e) : PositiveExtended::steps_before_first_digit(e);
        if (first_power_index(e) != own) return false;
    }
    return true;
}
static_assert(first_power_index_holds());

// x scaled by the first power of ten its chain tries, and that product's
// drift, for either chain: so that both products are under way before the
// branch between the two chains, which is random for random values, is
// taken. The power's index is kept within the table unless the caller
// knows it is there (WithinTable); a chain too long for the table is
// refused before the product is read (bracket_scaling, bracket_division).
struct FirstScaled {
    Scaled s;
    std::uint64_t drift;
};

template <bool WithinTable>
inline FirstScaled first_scaled(const PositiveExtended& x) {
    const int e = x.exponent();
    const int dividing = -static_cast<int>(e >= 64);
    int n = first_power_index(e);
    if (!WithinTable) {
        n = n < -max_divisions ? -max_divisions : n;
        n = n > max_multiplications ? max_multiplications : n;
    }
    const Scaled s = scaled_by_power_of_ten(x.significand(), e, n);
    const int steps = (n ^ dividing) - dividing;
    const std::uint64_t mask = static_cast<std::uint64_t>(static_cast<std::int64_t>(dividing));
    const std::uint64_t bound = (drift_bound(steps, division_error_fifths) & mask) |
                                (drift_bound(steps, multiplication_error_fifths) & ~mask);
    return {s, drift_of(s, bound)};
}

// The chain that multiplies x (a normal value below 2^-14) by ten while it
// lies below t (0.1 less a tolerance); false when it is too long, or when
// the bracket leaves the count of steps open. From x's first product, and
// with DriftKnown its drift too (first_scaled); else the drift is formed
// once, after the second product if there is one, which keeps the code of
// the i386 image, where each wide product is long, as small.
// Inlined into its callers, as bracket_division's: a call would pass the
// bracket through memory.
template <bool DriftKnown>
[[gnu::always_inline]] inline bool bracket_scaling_from(const PositiveExtended& x,
                                                        const Extended80& t,
                                                        const FirstScaled& first,
                                                        ChainBracket* out) {
    // x lies in [2^e, 2^(e+1)). For n = floor(-(e+1) log10 2), x 10^n
    // lies in [1/20, 1), and so above t, or, one step on, in [1/2, 1).
    const int e = x.exponent();
    int n = PositiveExtended::steps_before_first_digit(e);
    if (n + 1 > max_multiplications) return false;
    Scaled s = first.s;
    std::uint64_t drift = first.drift;
    const bool second = PositiveExtended::from_parts(s.significand, s.exponent).below(t);
    if (second) s = scaled_by_power_of_ten(x.significand(), e, ++n);
    if (!DriftKnown || second) drift = drift_of(s, drift_bound(n, multiplication_error_fifths));
    if (!bracket_of(s, n, drift, out)) return false;
    // The result x_n >= low >= t: the chain has stopped by n. x_(n-1)
    // lies below high / 10, as x_n = RN(10 x_(n-1)) lies below high, a
    // value of the format; so the chain has not stopped before n when
    // high / 10 is at most t.
    return !out->low.below(t) && tenth_at_most(out->high, t);
}

[[gnu::always_inline]] inline bool bracket_scaling(const PositiveExtended& x, const Extended80& t,
                                                   const FirstScaled& first,
                                                   ChainBracket* out) {
    return bracket_scaling_from<true>(x, t, first, out);
}

// The same from x alone, where the chain is known to be a scaling one.
[[gnu::always_inline]] inline bool bracket_scaling(const PositiveExtended& x, const Extended80& t,
                                                   ChainBracket* out) {
    const int n = PositiveExtended::steps_before_first_digit(x.exponent());
    if (n + 1 > max_multiplications) return false;
    return bracket_scaling_from<false>(
        x, t, {scaled_by_power_of_ten(x.significand(), x.exponent(), n), 0}, out);
}

// The chain that divides x (at or above 2^64) by ten until it lies below
// 2^64; false when it is too long, or when the bracket leaves the count of
// steps open. From x's first product, as bracket_scaling_from.
template <bool DriftKnown>
[[gnu::always_inline]] inline bool bracket_division_from(const PositiveExtended& x,
                                                         const FirstScaled& first,
                                                         ChainBracket* out) {
    // x lies in [2^e, 2^(e+1)). For n = floor((e - 63) log10 2) + 1, x /
    // 10^n lies in [2^63 / 10, 2^64): below 2^64, and so is the chain's end
    // or, when it lies below 2^64 / 10 (0xCCCCCCCCCCCCCCCD 2^-3 rounded
    // up), one step past it. That is the rarer case, so it takes the
    // second product.
    const int e = x.exponent();
    int n = division_steps_guess(e);
    if (n > max_divisions) return false;
    Scaled s = first.s;
    std::uint64_t drift = first.drift;
    const bool second =
        s.exponent < 60 || (s.exponent == 60 && s.significand < 0xCCCCCCCCCCCCCCCDu);
    if (second) s = scaled_by_power_of_ten(x.significand(), e, -(--n));
    if (!DriftKnown || second) drift = drift_of(s, drift_bound(n, division_error_fifths));
    if (!bracket_of(s, n, drift, out) || out->high.exponent() >= 64) {
        return false;
    }
    // The result q_n lies below 2^64 (high does), and q_(n-1) lies at or
    // above 10 low: the chain has not stopped before n when 10 low, in
    // exact integers, reaches 2^64.
    const WideProduct ten_low = multiply_wide(out->low.significand(), 10);
    return out->low.exponent() >= 60 &&
           ten_low.high >= std::uint64_t{1} << (63 - out->low.exponent());
}

[[gnu::always_inline]] inline bool bracket_division(const PositiveExtended& x,
                                                    const FirstScaled& first, ChainBracket* out) {
    return bracket_division_from<true>(x, first, out);
}

// The same from x alone, where the chain is known to be a division one.
[[gnu::always_inline]] inline bool bracket_division(const PositiveExtended& x, ChainBracket* out) {
    const int n = division_steps_guess(x.exponent());
    if (n > max_divisions) return false;
    return bracket_division_from<false>(
        x, {scaled_by_power_of_ten(x.significand(), x.exponent(), -n), 0}, out);
}

}  // namespace textio::real
