// A positive 80-bit extended value with the few operations of the digit
// generator emulated exactly in integers: comparison, dropping the integer
// part, multiplication and division by 10 rounded to a 64-bit significand
// (to nearest, ties to even), truncation. The results are the unit's to the
// bit; the point is the cost: these steps form long serial chains, and the
// unit's division and its round trips through memory are slower than a few
// integer instructions.
#pragma once

#include <cstdint>

#include "textio/extended80.h"

namespace textio::internal {

// The significands at which the division steps change form: from
// first_step_long on, floor(4m/5) has 64 bits; from second_step_long on, so
// has the next quotient's.
inline constexpr std::uint64_t first_step_long = 0xA000000000000000u;
inline constexpr std::uint64_t second_step_long = 0xC800000000000000u;

struct HundredSteps {
    int shift[3];                 // log2(K1 K2): 16, 32, 32
    int exponent_drop[3];         // 3 or 4 per step
    std::uint64_t term[3][50];    // floor((K1 K2 b + K2 d1 + 12) / 25), b to 49
};

// For the pairs (K1, K2) = (4, 4), (4, 8), (8, 4): the first quotient is
// (K1 m + d1) / 5, d1 = 5 [s >= 3] - s with s = K1 m mod 5 = K1 b mod 5;
// the second rounds (K2 (K1 m + d1)) / 25 to nearest, which is
// floor((K1 K2 m + K2 d1 + 12) / 25) since a tie cannot occur. For any
// m = 25a + b that is K1 K2 a plus the term for b.
constexpr HundredSteps make_hundred_steps() {
    HundredSteps t = {};
    const int k1[3] = {4, 4, 8};
    const int k2[3] = {4, 8, 4};
    for (int pair = 0; pair < 3; ++pair) {
        t.shift[pair] = k1[pair] * k2[pair] == 16 ? 4 : 5;
        t.exponent_drop[pair] = (k1[pair] == 4 ? 3 : 4) + (k2[pair] == 4 ? 3 : 4);
        for (int b = 0; b < 50; ++b) {
            const int s = (k1[pair] * b) % 5;
            const int d1 = (s >= 3 ? 5 : 0) - s;
            t.term[pair][b] =
                static_cast<std::uint64_t>((k1[pair] * k2[pair] * b + k2[pair] * d1 + 12) / 25);
        }
    }
    return t;
}

inline constexpr HundredSteps hundred_steps = make_hundred_steps();

// value = m * 2^(e - 63); m has its top bit set, or is 0 for zero. Only
// normal values are met: the generator's working values lie far above the
// subnormal range.
class PositiveExtended {
public:
    explicit PositiveExtended(long double x) : PositiveExtended(Extended80(x)) {}

    // From the bits of a canonical, non-negative value, normal or zero;
    // taking them from a value already in memory spares a round trip of
    // the unit's register through it.
    explicit PositiveExtended(const Extended80& bits)
        : m_(bits.significand()), e_(bits.unbiased_exponent()) {
        if (m_ == 0) e_ = zero_exponent;
    }

    // Whether the value exceeds `t`, a normal positive extended value.
    bool above(const Extended80& t) const {
        const int te = t.unbiased_exponent();
        return e_ > te || (e_ == te && m_ > t.significand());
    }

    void drop_integer_part() {
        if (e_ < 0) return;
        m_ = e_ >= 63 ? 0 : m_ & ((std::uint64_t{1} << (63 - e_)) - 1);
        normalize();
    }

    // x * 10: the 68-bit product has 3 or 4 bits more than the significand
    // holds; they are rounded off to nearest, ties to even. Which way a
    // digit rounds is random, so the choice is made without a branch.
    void multiply_by_ten() {
        if (m_ == 0) return;
        const unsigned __int128 p = static_cast<unsigned __int128>(m_) * 10;
        const auto high = static_cast<std::uint64_t>(p >> 64);  // 5 to 9: m has its top bit set
        const auto low = static_cast<std::uint64_t>(p);
        const int shift = 3 + static_cast<int>(high >= 8);
        const std::uint64_t kept = (high << (64 - shift)) | (low >> shift);
        const std::uint64_t lost = low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        const std::uint64_t up =
            static_cast<std::uint64_t>(lost > half) | (static_cast<std::uint64_t>(lost == half) & kept);
        std::uint64_t r = kept + up;
        int e = e_ + shift;
        if (r == 0) {  // carried out of 64 bits
            r = std::uint64_t{1} << 63;
            ++e;
        }
        m_ = r;
        e_ = e;
    }

    // x / 10. The quotient's significand comes from floor(4m/5), the high
    // half of m * C with C = 0xCCCCCCCCCCCCCCCD = (4 * 2^64 + 1) / 5, or,
    // when that has only 63 bits, from floor(8m/5) = 2 floor(4m/5) + one
    // more bit. The low half of the same product is the fraction f of 4m/5
    // to 64 bits: f = r/5 + m/(5 * 2^64) for the remainder r of 4m by 5,
    // and the added term stays below 1/5, so r >= k exactly when the low
    // half reaches ceil(k * 2^64 / 5). The remainders are fifths, so a tie
    // never occurs; the quotient rounds up when the remainder after the
    // last bit taken is 3/5 or 4/5:
    //   64 bits: r in {3, 4};
    //   63 bits: the extra bit is r >= 3, then the remainder is 2r - 5 bit,
    //            which is 3 or 4 for r in {2, 4}.
    // The chain runs hundreds of times for large values, and which case
    // comes up is random: no branches but the rare carry.
    void divide_by_ten() {
        if (m_ == 0) return;
        constexpr std::uint64_t two_fifths = 0x6666666666666667u;
        constexpr std::uint64_t three_fifths = 0x999999999999999Au;
        constexpr std::uint64_t four_fifths = 0xCCCCCCCCCCCCCCCDu;
        const auto product = static_cast<unsigned __int128>(m_) * 0xCCCCCCCCCCCCCCCDu;
        const auto q = static_cast<std::uint64_t>(product >> 64);
        const auto f = static_cast<std::uint64_t>(product);
        const std::uint64_t short_by_one = (q >> 63) ^ 1;
        const std::uint64_t r_at_least_3 = f >= three_fifths;
        const std::uint64_t round_long = r_at_least_3;
        const std::uint64_t round_short =
            static_cast<std::uint64_t>(f >= four_fifths) |
            (static_cast<std::uint64_t>(f >= two_fifths) & (r_at_least_3 ^ 1));
        const std::uint64_t bit = short_by_one & r_at_least_3;
        const std::uint64_t up = short_by_one ? round_short : round_long;
        std::uint64_t result = ((q << short_by_one) | bit) + up;
        int e = e_ - 3 - static_cast<int>(short_by_one);
        if (result == 0) {  // carried out of 64 bits
            result = std::uint64_t{1} << 63;
            ++e;
        }
        m_ = result;
        e_ = e;
    }

    // Two divisions by ten at once (a non-zero value), for the long stretch of the integer
    // part's chain where every quotient is far above the ring: the result is
    // that of two divide_by_ten steps to the bit. With K1 and K2 the
    // multipliers of the two steps (4 when floor(4m/5) keeps 64 bits, else
    // 8), the second quotient is RN(K2 * RN(K1 m / 5) / 5), and writing
    // m = 25a + b it is K1 K2 a plus a term that depends on b alone (and on
    // which of the three pairs of steps applies), taken from a table. The
    // term also holds for any split of m into 25a + b with b below 50,
    // which lets a come from one multiplication.
    void divide_by_hundred() {
        // a is floor(m/25) or one less: the truncated reciprocal errs by
        // less than 1/16 (b then runs to 49, and the table covers it).
        constexpr std::uint64_t reciprocal_of_25 = 0xA3D70A3D70A3D70Au;  // floor(2^68 / 25)
        const auto a = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(m_) * reciprocal_of_25) >> 68);
        const std::uint64_t b = m_ - 25 * a;
        const int pair = m_ >= second_step_long ? 0 : m_ >= first_step_long ? 1 : 2;
        m_ = (a << hundred_steps.shift[pair]) + hundred_steps.term[pair][b];
        e_ -= hundred_steps.exponent_drop[pair];
    }

    int exponent() const { return e_; }

    // trunc(x) for x < 2^64.
    std::uint64_t integer_part() const {
        if (e_ < 0) return 0;
        return e_ > 63 ? ~std::uint64_t{0} : m_ >> (63 - e_);
    }

    // The value, for tests.
    long double value() const {
        if (m_ == 0) return 0.0L;
        return Extended80(static_cast<std::uint16_t>(e_ + Extended80::exponent_bias), m_).value();
    }

private:
    static constexpr int zero_exponent = -100000;

    void normalize() {
        if (m_ == 0) {
            e_ = zero_exponent;
            return;
        }
        const int s = __builtin_clzll(m_);
        m_ <<= s;
        e_ -= s;
    }

    std::uint64_t m_;
    int e_;
};

}  // namespace textio::internal
