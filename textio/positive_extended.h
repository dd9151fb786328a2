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

#include "textio/extended80.h"
#include "platform/placement.h"

namespace textio::internal {

// The full 128-bit product of two 64-bit numbers.
struct WideProduct {
    std::uint64_t high;
    std::uint64_t low;
};

// From the four partial products of the 32-bit halves, for targets without
// a 128-bit type (i386).
constexpr WideProduct multiply_wide_by_halves(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32;
    const std::uint64_t b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t high_high = a_high * b_high;
    const std::uint64_t middle =
        (low_low >> 32) + (high_low & 0xFFFFFFFFu) + (low_high & 0xFFFFFFFFu);
    return {high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
            (middle << 32) | (low_low & 0xFFFFFFFFu)};
}

constexpr WideProduct multiply_wide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return multiply_wide_by_halves(a, b);
#endif
}

// Four divisions by ten at once. One step takes the significand m to
// RN(K m / 5), with K = 4 when floor(4m/5) keeps 64 bits (m >= 0xA0...0)
// and K = 8 otherwise (the exponent drops by 3 or 4). Four steps take m to
// (K1 K2 K3 K4 m + D) / 625, where D depends only on m mod 625; so for any
// split m = 625a + w, the result is K a plus the same four steps applied
// to w alone. Which Ks apply depends on where m lies; between these
// significands the sequence is fixed (a test checks them against single
// steps). The table holds what the four steps make of w as 625 q + r,
// r < 625, so that a chain of them can keep its value split in the same
// form (`QuotientChain`).
struct FourDivisions {
    static constexpr int ranges = 5;
    static constexpr int modulus = 625;
    // w below this: a split's remainder from a reciprocal that may fall
    // one short (below 1250), or from an exact quotient (below 625) plus a
    // table entry's r (below 625).
    static constexpr int spread = 2 * modulus;
    static constexpr int remainder_bits = 10;  // r < 625 < 2^10
    std::uint64_t range_start[ranges];
    int k[ranges][4];
    int shift[ranges];          // log2 of K1 K2 K3 K4
    int exponent_drop[ranges];  // 3 or 4 per step
    // r + 2^10 q
    std::uint16_t term[ranges][spread];
    // The largest term 625 q + r, and the significands from which adding
    // it may reach a range start (the last: none).
    std::uint64_t max_term;
    std::uint64_t may_cross_from[ranges + 1];
};

constexpr std::uint64_t one_division_step(std::uint64_t m, int k) {
    const std::uint64_t q = k * m / 5;  // small m here: no overflow
    return q + ((k * m) % 5 >= 3 ? 1 : 0);
}

constexpr FourDivisions make_four_divisions() {
    FourDivisions t = {{0x8000000000000000u, 0x9C40000000000000u, 0xA000000000000000u,
                        0xC800000000000000u, 0xFA00000000000000u},
                       {{8, 4, 4, 8}, {8, 4, 4, 4}, {4, 8, 4, 4}, {4, 4, 8, 4}, {4, 4, 4, 8}},
                       {},
                       {},
                       {},
                       0,
                       {}};
    for (int r = 0; r < FourDivisions::ranges; ++r) {
        int product = 1;
        int drop = 0;
        for (int i = 0; i < 4; ++i) {
            product *= t.k[r][i];
            drop += t.k[r][i] == 4 ? 3 : 4;
        }
        t.shift[r] = product == 1024 ? 10 : 9;
        t.exponent_drop[r] = drop;
        for (int w = 0; w < FourDivisions::spread; ++w) {
            std::uint64_t v = static_cast<std::uint64_t>(w);
            for (int i = 0; i < 4; ++i) v = one_division_step(v, t.k[r][i]);
            const std::uint64_t q = v / FourDivisions::modulus;
            t.term[r][w] = static_cast<std::uint16_t>((v % FourDivisions::modulus) |
                                                      (q << FourDivisions::remainder_bits));
            if (v > t.max_term) t.max_term = v;
        }
    }
    for (int r = 1; r < FourDivisions::ranges; ++r) {
        t.may_cross_from[r] = t.range_start[r] - t.max_term;
    }
    t.may_cross_from[FourDivisions::ranges] = ~std::uint64_t{0};
    return t;
}

RT_RARELY_READ inline constexpr FourDivisions four_divisions = make_four_divisions();

// QuotientChain takes K from one comparison: 1024 in the first range, 512
// in the others, and the exponent drops by log2 K + 4.
constexpr bool four_division_shifts_as_assumed() {
    for (int r = 0; r < FourDivisions::ranges; ++r) {
        const int shift = r == 0 ? 10 : 9;
        if (four_divisions.shift[r] != shift || four_divisions.exponent_drop[r] != shift + 4) {
            return false;
        }
    }
    // The largest q fits the bits above r.
    return four_divisions.max_term / FourDivisions::modulus <
           (std::uint64_t{1} << (16 - FourDivisions::remainder_bits));
}
static_assert(four_division_shifts_as_assumed());

// The significand of m * 10 as the unit rounds it: the 68-bit product has
// 3 or 4 bits more than the significand holds; they are rounded off to
// nearest, ties to even, and the exponent grows by that shift. Which way a
// digit rounds is random, so the choice is made without a branch.
struct TenTimes {
    std::uint64_t significand;
    int shift;
};

constexpr TenTimes ten_times(std::uint64_t m) {
    const WideProduct p = multiply_wide(m, 10);
    const std::uint64_t high = p.high;  // 5 to 9: m has its top bit set
    const std::uint64_t low = p.low;
    const int shift = 3 + static_cast<int>(high >= 8);
    const std::uint64_t kept = (high << (64 - shift)) | (low >> shift);
    const std::uint64_t lost = low & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t up = static_cast<std::uint64_t>(lost > half) |
                             (static_cast<std::uint64_t>(lost == half) & kept);
    // No carry out of 64 bits: kept is all ones only for the product
    // 2^67 - 8, whose lost bits are zero.
    return {kept + up, shift};
}

// Four multiplications by ten at once. One step takes the significand m to
// RN(5m / 2^k), k = 2 or 3 (the shift of ten_times less one). For the four
// steps' k1..k4 and K = k1 + k2 + k3 + k4, write m = 2^K a + b: each of the
// first three steps adds an even integer to what the same steps make of b
// alone, which leaves their rounding as it is, and the last adds 625a, whose
// parity decides its ties. So the result is 625a plus a term that depends
// only on the low K + 1 bits of m, for a given k1..k4. Which ks apply
// depends on where m lies, and they stay fixed between the range starts
// found here (a test checks the table against single steps).
struct FourMultiplications {
    static constexpr int ranges = 5;
    // A range's terms take its low K + 1 bits of m: 1024 of them for K = 9
    // and 2048 for K = 10, which only the last range has (checked below).
    static constexpr int row = 1024;
    static constexpr int entries = (ranges + 1) * row;
    std::uint64_t range_start[ranges];
    int shift[ranges];  // K
    // Range r's terms from r * row on.
    std::uint16_t term[entries];
    // Above every term: a result lies below 625a plus this.
    std::uint64_t term_limit;
    // For a result 625a + term: from which a the range start j is reached
    // for sure (625a reaches it), and from which it may be (the last:
    // none).
    std::uint64_t a_reaching[ranges];
    std::uint64_t a_may_cross[ranges + 1];
    // The ranges there are, which must be `ranges`; -1 when K is not 9 in
    // every range but the last, and 10 there.
    int found;
};

// The ks of four steps from m, as a number k1 k2 k3 k4 in base 4.
constexpr int four_multiplication_pattern(std::uint64_t m) {
    int pattern = 0;
    for (int i = 0; i < 4; ++i) {
        const TenTimes p = ten_times(m);
        pattern = pattern * 4 + (p.shift - 1);
        m = p.significand;
    }
    return pattern;
}

// RN(5v / 2^k), ties to even for the sum with an integer of the given
// parity.
constexpr std::uint64_t five_times_rounded(std::uint64_t v, int k, std::uint64_t base_parity) {
    const std::uint64_t n = 5 * v;
    const std::uint64_t q = n >> k;
    const std::uint64_t r = n & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    return q + static_cast<std::uint64_t>(r > half || (r == half && ((q + base_parity) & 1) != 0));
}

constexpr FourMultiplications make_four_multiplications() {
    FourMultiplications t = {};
    std::uint64_t start = std::uint64_t{1} << 63;
    int count = 0;
    for (;;) {
        const int pattern = four_multiplication_pattern(start);
        // The last significand with the same ks.
        std::uint64_t low = start, high = ~std::uint64_t{0};
        while (low < high) {
            const std::uint64_t middle = low + (high - low + 1) / 2;
            if (four_multiplication_pattern(middle) == pattern) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (count == FourMultiplications::ranges) {
            ++count;  // more ranges than the table holds
            break;
        }
        t.range_start[count] = start;
        int k[4] = {};
        int shift = 0;
        for (int i = 3, p = pattern; i >= 0; --i, p /= 4) {
            k[i] = p % 4;
            shift += k[i];
        }
        t.shift[count] = shift;
        const int entries = 2 << shift;
        if (count * FourMultiplications::row + entries > FourMultiplications::entries) {
            t.found = -1;  // K = 10 before the last range
            break;
        }
        for (int index = 0; index < entries; ++index) {
            const std::uint64_t b = static_cast<std::uint64_t>(index) & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t a_parity = (static_cast<std::uint64_t>(index) >> shift) & 1;
            std::uint64_t v = b;
            for (int i = 0; i < 4; ++i) v = five_times_rounded(v, k[i], i == 3 ? a_parity : 0);
            t.term[count * FourMultiplications::row + index] = static_cast<std::uint16_t>(v);
            if (v >= t.term_limit) t.term_limit = v + 1;
        }
        ++count;
        if (low == ~std::uint64_t{0}) break;
        start = low + 1;
    }
    if (t.found == 0) t.found = count;
    for (int r = 0; r < FourMultiplications::ranges; ++r) {
        if (t.shift[r] != (r == FourMultiplications::ranges - 1 ? 10 : 9)) t.found = -1;
    }
    if (t.term_limit > 0xFFFF) t.found = -1;
    for (int r = 0; r < FourMultiplications::ranges; ++r) {
        t.a_reaching[r] = (t.range_start[r] + 624) / 625;
        t.a_may_cross[r] = (t.range_start[r] - t.term_limit + 1 + 624) / 625;
    }
    t.a_may_cross[FourMultiplications::ranges] = ~std::uint64_t{0};
    return t;
}

RT_RARELY_READ inline constexpr FourMultiplications four_multiplications =
    make_four_multiplications();
static_assert(four_multiplications.found == FourMultiplications::ranges);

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
        constexpr std::uint64_t half = std::uint64_t{1} << 63;
        if (fraction > half || (fraction == half && (sticky || (sum & 1) != 0))) {
            ++sum;
            if (sum == 0) {  // all ones rounded up: the next power of two
                sum = half;
                ++e_;
            }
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
    // only when that could cross a range start does the sum decide.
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
            int next_range = 0;
            for (int r = 1; r < FourMultiplications::ranges; ++r) {
                next_range += a >= four_multiplications.a_reaching[r];
            }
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
        int range = 0;
        for (int r = 1; r < FourMultiplications::ranges; ++r) {
            range += m >= four_multiplications.range_start[r];
        }
        return range;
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

// ceil(c 2^64 / 625) for c below 625, from 2^64 = 625 floor(2^64 / 625)
// + 366. For a below 2^64 / 625, a times it exceeds c a / 625 2^64 by
// less than a / 625 < 2^64 / 625, and the fraction of c a / 625 is at
// most 624 / 625, so the product's high half is the floor of c a / 625.
constexpr std::uint64_t quotient_multiplier(std::uint64_t c) {
    constexpr std::uint64_t whole = 0x0068DB8BAC710CB2u;  // floor(2^64 / 625)
    constexpr std::uint64_t rest = 366;                   // 2^64 mod 625
    return c * whole + (c * rest + 624) / 625;
}

constexpr bool quotient_multiplier_rounds_up(std::uint64_t c) {
    const WideProduct p = multiply_wide_by_halves(quotient_multiplier(c), 625);
    return p.high == c && p.low < 625;
}
static_assert(quotient_multiplier_rounds_up(512) && quotient_multiplier_rounds_up(399));

// A value above one under repeated division by ten thousand, each step
// the result of four divide_by_ten steps to the bit. The chain runs
// hundreds of steps for the largest values, so the significand is kept
// split as m = 625a + w, w below the table's spread. A step takes it to
// K a + 625 q + r, with q and r the table's four steps applied to w; K a
// splits as 625u + v, v < 625, and the new split is a = u + q, w = v + r.
// u comes from a alone and q, r from one load on w, so the two run side by
// side rather than one after the other. The next step's range and K come
// from K a as well: the result lies at most max_term above it, and only
// where that stretch meets a range start does the sum itself decide.
class QuotientChain {
public:
    explicit QuotientChain(const PositiveExtended& x) : e_(x.exponent()) {
        const std::uint64_t m = x.significand();
        a_ = multiply_wide(m, reciprocal_of_625).high;
        w_ = m - FourDivisions::modulus * a_;
        take_range_of(m);
    }

    int exponent() const { return e_; }

    PositiveExtended value() const {
        return PositiveExtended(Extended80(static_cast<std::uint16_t>(e_ + Extended80::exponent_bias),
                                           FourDivisions::modulus * a_ + w_));
    }

    [[gnu::always_inline]] void step() {
        e_ -= shift_ + 4;
        const bool ten = shift_ == 10;
        const std::uint64_t scaled = a_ << shift_;
        // floor(K a / 625): K a / 625 is a + 399a / 625 for K = 1024 and
        // 512a / 625 for K = 512.
        const std::uint64_t u = multiply_wide(a_, ten ? times_399_over_625 : times_512_over_625).high +
                                (ten ? a_ : 0);
        const std::uint64_t v = scaled - FourDivisions::modulus * u;
        const std::uint64_t term = four_divisions.term[range_][w_];
        a_ = u + (term >> FourDivisions::remainder_bits);
        w_ = v + (term & ((1u << FourDivisions::remainder_bits) - 1));
        // The result is K a plus a table term, so its range comes from K a,
        // ahead of the product, unless the term can carry it across the
        // next range start up.
        int range = 0;
        for (int r = 1; r < FourDivisions::ranges; ++r) range += scaled >= four_divisions.range_start[r];
        if (__builtin_expect(scaled < four_divisions.may_cross_from[range + 1], 1)) {
            range_ = range;
            // From a comparison of its own, so that the next shift need
            // not wait for the range's sum.
            shift_ = 9 + static_cast<int>(scaled < four_divisions.range_start[1]);
        } else {
            take_range_of(FourDivisions::modulus * a_ + w_);
        }
    }

    // Steps while the exponent is at least `limit`; returns how many.
    int steps_from(int limit) {
        // On a copy, which the compiler keeps in registers throughout.
        QuotientChain chain = *this;
        int count = 0;
        while (chain.e_ >= limit) {
            chain.step();
            ++count;
        }
        *this = chain;
        return count;
    }

private:
    // floor(2^64 / 625): the product's high half is the quotient or one
    // less, so a first split's w stays below 1250.
    static constexpr std::uint64_t reciprocal_of_625 = 0x0068DB8BAC710CB2u;
    static constexpr std::uint64_t times_512_over_625 = quotient_multiplier(512);
    static constexpr std::uint64_t times_399_over_625 = quotient_multiplier(399);

    void take_range_of(std::uint64_t m) {
        range_ = 0;
        for (int r = 1; r < FourDivisions::ranges; ++r) range_ += m >= four_divisions.range_start[r];
        shift_ = four_divisions.shift[range_];
    }

    std::uint64_t a_;
    std::uint64_t w_;
    int range_;
    int shift_;
    int e_;
};

// The eight decimal digits of n < 10^8 (zeros in front) as ASCII, the first
// digit in the lowest byte, as x86 stores them. n splits into halves of four
// digits in 32-bit lanes, each half into pairs in 16-bit lanes, each pair
// into digits in bytes: three multiplications, each dividing every lane at
// once, with no table and no division chain. Each quotient is a product
// and a shift, exact for every lane value met (below 10^8, 10^4 and 100)
// and too small to spill into the next lane.
constexpr std::uint64_t eight_digits(std::uint64_t n) {
    const std::uint64_t high4 = (n * 109951163u) >> 40;  // n / 10^4
    const std::uint64_t fours = high4 | ((n - high4 * 10000u) << 32);
    const std::uint64_t high2 = ((fours * 10486u) >> 20) & 0x0000007F0000007Fu;  // lanes / 100
    const std::uint64_t pairs = high2 | ((fours - high2 * 100u) << 16);
    const std::uint64_t high1 = ((pairs * 103u) >> 10) & 0x000F000F000F000Fu;  // lanes / 10
    const std::uint64_t digits = high1 | ((pairs - high1 * 10u) << 8);
    return digits | 0x3030303030303030u;
}

// `value` as exactly `count` decimal digits (zeros in front), 0 < count <=
// 20, in blocks of eight. The first block may be shorter, but every block
// is stored as a whole word; the blocks after it cover its extra bytes, and
// the caller those of the last. So it writes up to seven bytes past the
// digits.
inline void write_decimal(std::uint64_t value, char* out, std::int32_t count) {
    std::uint64_t blocks[2];
    int n = 0;
    for (int left = count; left > 8; left -= 8) {
        const std::uint64_t rest = value / 100000000u;
        blocks[n++] = value - rest * 100000000u;
        value = rest;
    }
    // The first block's digits first: the zeros in front of them shifted out.
    const int first = count - 8 * n;
    const std::uint64_t lead = eight_digits(value) >> (8 * (8 - first));
    std::memcpy(out, &lead, sizeof lead);
    out += first;
    while (n > 0) {
        const std::uint64_t block = eight_digits(blocks[--n]);
        std::memcpy(out, &block, sizeof block);
        out += 8;
    }
}

// 10^k for every k that fits in 64 bits.
inline constexpr std::uint64_t powers_of_ten[] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
    1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
    100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
    1000000000000000000u, 10000000000000000000u};

// The count of decimal digits of n > 0: from its count of bits b, which
// leaves two lengths, t = floor(b log10 2) and t + 1 (1233 / 4096 stands
// for log10 2, close enough for every b up to 64).
inline int decimal_length(std::uint64_t n) {
    const int t = ((64 - __builtin_clzll(n)) * 1233) >> 12;
    return t + 1 - static_cast<int>(n < powers_of_ten[t]);
}

// The first `count` decimal digits of fraction / 2^63, exactly: up to 19
// of them at a time from one multiplication by a power of ten. Writes up
// to seven bytes past them, as write_decimal does.
[[gnu::hot]] inline void write_exact_digits(std::uint64_t fraction, char* out, std::int32_t count) {
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 63) - 1;
    while (count > 0) {
        const std::int32_t chunk = count < 19 ? count : 19;
        const WideProduct product = multiply_wide(fraction, powers_of_ten[chunk]);
        const std::uint64_t digits = (product.high << 1) | (product.low >> 63);  // below 10^chunk
        fraction = product.low & fraction_mask;
        write_decimal(digits, out, chunk);
        out += chunk;
        count -= chunk;
    }
}

// The first `count` digits of the exact expansion of x = m 2^(e - 63), a
// value below one, if the steps that round each product to 64 bits give
// the same ones: count from 1 to 19, and x not below 2^-64. Each step's
// product lies below ten, so its rounding moves it by at most 8 / 2^64,
// and what it moves is carried into every later product times ten: by
// the last digit the steps stand less than 10^count / 2^64 off the exact
// expansion. A digit can differ only where the exact product lies that
// close to a whole number, and then the last one does too, being its
// fraction times a power of ten. So the digits agree unless the last
// exact product's fraction lies within that distance of 0 or 1; then,
// and for the other values, nothing is written. Writes up to seven bytes
// past the digits, as write_decimal does.
[[gnu::hot]]
inline bool write_expansion_digits(std::uint64_t m, int e, char* out, std::int32_t count) {
    if (count < 1 || count > 19 || m == 0 || e < -64) return false;
    // x 10^count = m 10^count / 2^s: its whole part and the first 64 bits
    // of its fraction.
    const int s = 63 - e;  // 64 to 127
    const WideProduct product = multiply_wide(m, powers_of_ten[count]);
    std::uint64_t whole = product.high;
    std::uint64_t fraction = product.low;
    if (s > 64) {
        whole = product.high >> (s - 64);
        fraction = (product.high << (128 - s)) | (product.low >> (s - 64));
    }
    // At least 10^count / 2^64 from 0 and from 1 (0 - margin is 2^64 - margin).
    const std::uint64_t margin = powers_of_ten[count];
    if (fraction < margin || fraction >= 0 - margin) return false;
    write_decimal(whole, out, count);
    return true;
}

// The `count` fraction digits of step 9 for x below one: frac, times ten
// rounded as the unit rounds, the integer part as the digit, again and
// again. Each digit is 0 to 9. They are the digits of x's exact expansion
// when the rounding of the steps cannot change them; otherwise the steps
// are emulated one by one until the rest of them are exact, and from
// there the digits come from the expansion as well. Either may write up
// to seven bytes past the digits.
[[gnu::hot]] inline void write_fraction_digits(PositiveExtended x, char* out, std::int32_t count) {
    if (write_expansion_digits(x.significand(), x.exponent(), out, count)) return;
    std::int32_t i = 0;
    std::uint64_t fraction = 0;
    while (i < count) {
        x.drop_integer_part();
        x.multiply_by_ten();
        out[i++] = static_cast<char>('0' + x.integer_part());
        if (x.exact_from_here(&fraction)) {
            write_exact_digits(fraction, out + i, count - i);
            return;
        }
    }
}

}  // namespace textio::internal
