// A value above one under repeated division by ten thousand, as the digit
// generator's division chain takes it, four steps of the unit's division by
// ten at a time.
#pragma once

#include <cstdint>

#include "textio/real/extended80.h"
#include "textio/real/four_steps.h"
#include "textio/real/positive_extended.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// floor(2^64 / 625), and 2^64 = 625 times it + 366.
inline constexpr std::uint64_t two_to_64_over_625 = 0x0068DB8BAC710CB2u;

// ceil(c 2^64 / 625) for c below 625, from 2^64 = 625 floor(2^64 / 625)
// + 366. For a below 2^64 / 625, a times it exceeds c a / 625 2^64 by
// less than a / 625 < 2^64 / 625, and the fraction of c a / 625 is at
// most 624 / 625, so the product's high half is the floor of c a / 625.
constexpr std::uint64_t quotient_multiplier(std::uint64_t c) {
    constexpr std::uint64_t whole = two_to_64_over_625;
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
        const int range = range_holding(scaled, four_divisions.range_start);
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
    // With floor(2^64 / 625), the product's high half is the quotient or
    // one less, so a first split's w stays below 1250.
    static constexpr std::uint64_t reciprocal_of_625 = two_to_64_over_625;
    static constexpr std::uint64_t times_512_over_625 = quotient_multiplier(512);
    static constexpr std::uint64_t times_399_over_625 = quotient_multiplier(399);

    void take_range_of(std::uint64_t m) {
        range_ = range_holding(m, four_divisions.range_start);
        shift_ = four_divisions.shift[range_];
    }

    std::uint64_t a_;
    std::uint64_t w_;
    int range_;
    int shift_;
    int e_;
};

}  // namespace textio::real
