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
