// A positive 80-bit extended value with the few operations of the digit
// generator emulated exactly in integers: comparison, dropping the integer
// part, multiplication and division by 10 rounded to a 64-bit significand
// (to nearest, ties to even), truncation. The results are the unit's to the
// bit; the point is the cost: these steps form long serial chains, and the
// unit's division and its round trips through memory are slower than a few
// integer instructions.
#pragma once

#include <cstdint>
#include <cstring>

#include "textio/real/extended80.h"
#include "textio/real/four_steps.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// log10 2 as 78913 / 2^18, for floor(k log10 2) = (k * 78913) >> 18 with
// k >= 0: close enough for every k that the scaling and division chains
// meet.
inline constexpr int log10_of_two_times_2_to_18 = 78913;

// value = m * 2^(e - 63); m has its top bit set, or is 0 for zero. Only
// normal values are met: the generator's working values lie far above the
// subnormal range.
class PositiveExtended {
public:
    // Unset, for storage that is written before it is read.
    PositiveExtended() = default;

    explicit PositiveExtended(long double x) : PositiveExtended(Extended80(x)) {}

    // From the bits of a canonical, non-negative value, normal or zero;
    // taking them from a value already in memory spares a round trip of
    // the unit's register through it.
    explicit PositiveExtended(const Extended80& bits)
        : m_(bits.significand()), e_(bits.unbiased_exponent()) {
        if (m_ == 0) e_ = zero_exponent;
    }

    // m 2^(e - 63), for m with its top bit set: the parts as they are, with
    // no round trip through the format's fields.
    static PositiveExtended from_parts(std::uint64_t m, int e) {
        PositiveExtended x;
        x.m_ = m;
        x.e_ = e;
        return x;
    }

    // Whether the value exceeds `t`, a normal positive extended value.
    bool above(const Extended80& t) const {
        const int te = t.unbiased_exponent();
        return e_ > te || (e_ == te && m_ > t.significand());
    }

    // Whether the value lies below `t`, a normal positive extended value.
    bool below(const Extended80& t) const {
        const int te = t.unbiased_exponent();
        return e_ < te || (e_ == te && m_ < t.significand());
    }

    bool is_zero() const { return m_ == 0; }

    // x + y for 0 < y <= x, rounded to a 64-bit significand, to nearest,
    // ties to even. The bits of y below x's last place are kept as a 64-bit
    // fraction of that place and a sticky bit for anything further down;
    // a carry out of the top shifts the sum, and its last bit, down by one.
    void add(const Extended80& y) {
        const std::uint64_t ym = y.significand();
        const int d = e_ - y.unbiased_exponent();
        std::uint64_t aligned, fraction;
        bool sticky = false;
        if (d == 0) {
            aligned = ym;
            fraction = 0;
        } else if (d < 64) {
            aligned = ym >> d;
            fraction = ym << (64 - d);
        } else if (d < 128) {
            aligned = 0;
            fraction = ym >> (d - 64);
            sticky = d > 64 && (ym << (128 - d)) != 0;
        } else {
            aligned = 0;
            fraction = 0;
            sticky = true;
        }
        std::uint64_t sum = m_ + aligned;
        if (sum < m_) {  // carry: 65 bits
            sticky = sticky || (fraction & 1) != 0;
            fraction = (sum << 63) | (fraction >> 1);
            sum = (sum >> 1) | (std::uint64_t{1} << 63);
            ++e_;
        }
        // Which way the sum rounds is random: the choice is made without
        // a branch, and only the rare carry out of the top takes one.
        constexpr std::uint64_t half = std::uint64_t{1} << 63;
        const std::uint64_t up =
            static_cast<std::uint64_t>(fraction > half) |
            (static_cast<std::uint64_t>(fraction == half) &
             (static_cast<std::uint64_t>(sticky) | (sum & 1)));
        sum += up;
        if (sum == 0) {  // all ones rounded up: the next power of two
            sum = half;
            ++e_;
        }
        m_ = sum;
    }

    void drop_integer_part() {
        if (e_ < 0) return;
        m_ = e_ >= 63 ? 0 : m_ & ((std::uint64_t{1} << (63 - e_)) - 1);
        normalize();
    }

    // x * 10, rounded as the unit rounds it (`TenTimes`).
    void multiply_by_ten() {
        if (m_ == 0) return;
        const TenTimes p = ten_times(m_);
        m_ = p.significand;
        e_ += p.shift;
    }

    // Four multiplications by ten at once (`FourMultiplications`), again
    // while the exponent lies below `limit` (a non-zero value); returns how
    // many times. Each time the result is that of four multiply_by_ten
    // steps to the bit. The chain runs dozens of times for the smallest
    // values, so the next range comes from 625a alone, ahead of the
    // table's term: the term moves the result by less than term_limit, and
    // only when that could cross a range start does the sum decide. It
    // settles every value below `limit` and refuses none; the single
    // steps take the chain on from the first value at or above it.
    int multiply_by_ten_thousand_below(int limit) {
        if (e_ >= limit) return 0;
        std::uint64_t m = m_;
        int e = e_;
        int range = multiplication_range(m);
        int k = four_multiplications.shift[range];
        int count = 0;
        while (e < limit) {
            e += k + 4;
            ++count;
            const std::uint64_t a = m >> k;
            // The range's row from the range alone, early, so that m's
            // low bits are the one thing the load waits for.
            const std::uint16_t* row = &four_multiplications.term[range * FourMultiplications::row];
            m = 625 * a + row[m & ((std::uint64_t{2} << k) - 1)];
            // The range of 625a, and K, from a itself: one shift rather
            // than the product stands between them and m.
            const int next_range = range_holding(a, four_multiplications.a_reaching);
            if (__builtin_expect(a < four_multiplications.a_may_cross[next_range + 1], 1)) {
                range = next_range;
                // K is 10 in the last range only: one comparison of its
                // own rather than the range's sum.
                const std::uint64_t last_range_from =
                    four_multiplications.a_reaching[FourMultiplications::ranges - 1];
                k = 9 + static_cast<int>(a >= last_range_from);
            } else {
                range = multiplication_range(m);
                k = four_multiplications.shift[range];
            }
        }
        m_ = m;
        e_ = e;
        return count;
    }

    // The multiplications by ten while the value lies below `t` (0.1 less
    // a kind's correction), formed at once, for a value in [2^-14, 1) whose
    // significand ends in ten zero bits or more, as every double's does.
    // For x in [2^e, 2^(e+1)) and n = floor(-(e+1) log10 2), from 0 to 3
    // here, x 10^n lies in [1/20, 1): at or above t, or one step on in
    // [1/2, 1). And the chain has not stopped before n: x 10^(n-1) lies
    // below 2^(e+1) 10^(n-1), which lies below every t
    // (steps_before_first_digit_hold). So the chain takes n steps or n + 1,
    // at most four, and each of its products is exact: it is (m / 2^10)
    // 5^k times a power of two, and m / 2^10 < 2^54 times 5^4 = 625 < 2^10
    // fits the 64-bit window, so no step rounds, and the chain's values are
    // the exact ones, which the two candidates are. Returns the count of
    // multiplications, or -1 (the value unchanged) for any other value:
    // a refusal leaves the whole chain to the steps.
    static constexpr int exact_scaling_from = -14;
    static constexpr int exact_scaling_zeros = 10;
    // floor(-(e+1) log10 2), for the scaling chains of values in [2^e,
    // 2^(e+1)).
    static constexpr int steps_before_first_digit(int e) {
        return (-(e + 1) * log10_of_two_times_2_to_18) >> 18;
    }

    int multiply_by_ten_below_exactly(const Extended80& t) {
        constexpr std::uint64_t low_bits = (std::uint64_t{1} << exact_scaling_zeros) - 1;
        if (e_ < exact_scaling_from || e_ >= 0 || (m_ & low_bits) != 0) return -1;
        const int n = steps_before_first_digit(e_);
        static constexpr std::uint64_t fives[5] = {1, 5, 25, 125, 625};
        const std::uint64_t odd = m_ >> exact_scaling_zeros;
        auto product = [&](int k) {
            const std::uint64_t p = odd * fives[k];
            const int s = __builtin_clzll(p);
            return from_parts(p << s, e_ + k + exact_scaling_zeros - s);
        };
        const PositiveExtended at_n = product(n);
        const PositiveExtended past_n = product(n + 1);
        const bool one_more = at_n.below(t);
        *this = one_more ? past_n : at_n;
        return n + static_cast<int>(one_more);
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
    // The value is not zero: the chain divides only values above one.
    void divide_by_ten() {
        constexpr std::uint64_t two_fifths = 0x6666666666666667u;
        constexpr std::uint64_t three_fifths = 0x999999999999999Au;
        constexpr std::uint64_t four_fifths = 0xCCCCCCCCCCCCCCCDu;
        const WideProduct product = multiply_wide(m_, 0xCCCCCCCCCCCCCCCDu);
        const std::uint64_t q = product.high;
        const std::uint64_t f = product.low;
        const std::uint64_t short_by_one = (q >> 63) ^ 1;
        const std::uint64_t r_at_least_3 = f >= three_fifths;
        const std::uint64_t round_long = r_at_least_3;
        const std::uint64_t round_short =
            static_cast<std::uint64_t>(f >= four_fifths) |
            (static_cast<std::uint64_t>(f >= two_fifths) & (r_at_least_3 ^ 1));
        const std::uint64_t bit = short_by_one & r_at_least_3;
        const std::uint64_t up = short_by_one ? round_short : round_long;
        // No carry out of 64 bits: floor(4m/5) stays below 0.8 * 2^64, and
        // floor(8m/5) for m below 1.25 * 2^63 is at most 2^64 - 2 with a
        // remainder of 2/5 there.
        m_ = ((q << short_by_one) | bit) + up;
        e_ -= 3 + static_cast<int>(short_by_one);
    }

    // Whether every later multiplication by ten is exact, and if so the
    // fraction as a fixed-point number with 63 fraction bits. A product of
    // a value below one by ten loses bits only below its 64-bit window,
    // which reaches down to 2^-63 at the lowest; once the value (here, the
    // one just multiplied) has no bit below 2^-61, every later product
    // gains a zero bit at the bottom and fits its window whole. Then the
    // remaining digits are those of the fraction's exact decimal expansion.
    // False while a product may still round: the steps go on.
    bool exact_from_here(std::uint64_t* fraction) const {
        if (m_ == 0) {
            *fraction = 0;
            return true;
        }
        if (e_ < 0 || e_ > 3 || e_ + __builtin_ctzll(m_) < 2) return false;
        *fraction = (m_ << e_) & ((std::uint64_t{1} << 63) - 1);
        return true;
    }

    int exponent() const { return e_; }
    std::uint64_t significand() const { return m_; }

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

    static int multiplication_range(std::uint64_t m) {
        return range_holding(m, four_multiplications.range_start);
    }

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

// multiply_by_ten_below_exactly's bound: for every exponent e it takes
// but -1 (where n is 0 and x lies at or above 1/2), 2^(e+1) 10^(n-1) lies
// below 0.0999, below every kind's threshold; and n + 1 never passes four.
constexpr bool steps_before_first_digit_hold() {
    for (int e = PositiveExtended::exact_scaling_from; e < 0; ++e) {
        const int n = PositiveExtended::steps_before_first_digit(e);
        if (n < 0 || n + 1 > 4) return false;
        if (e == -1) {
            if (n != 0) return false;
            continue;
        }
        long double bound = 1;  // 2^(e+1) 10^(n-1), exact
        for (int i = e + 1; i < 0; ++i) bound /= 2;
        for (int i = 1; i < n; ++i) bound *= 10;
        if (n == 0) bound /= 10;
        if (!(bound < 0.0999L)) return false;
    }
    return true;
}
static_assert(steps_before_first_digit_hold());

}  // namespace textio::real
