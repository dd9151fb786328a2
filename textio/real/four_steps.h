// The steps of the digit generator on a significand, rounded as the x87
// unit rounds them: one multiplication by ten (ten_times), and tables of
// four divisions and four multiplications by ten at once, which the chains
// of the emulated value take in one lookup. Built at compile time, and
// checked there and by the tests against single steps.
#pragma once

#include <cstdint>

#include "platform/placement.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// Which of a table's ranges holds `value`: the count of range starts after
// the first that it has reached.
template <int N>
constexpr int range_holding(std::uint64_t value, const std::uint64_t (&starts)[N]) {
    int range = 0;
    for (int r = 1; r < N; ++r) range += value >= starts[r];
    return range;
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

}  // namespace textio::real
