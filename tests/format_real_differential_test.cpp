// format_real against the plain transcription of its steps, on values of
// every kind of encoding, widths and decimals: the run-time's faster form
// must give the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fpu_fixture.h"
#include "reference_format_real.h"
#include "xorshift.h"
#include "textio/real/decimal_digits.h"
#include "textio/real/positive_extended.h"
#include "textio/real/quotient_chain.h"
#include "textio/real/format_real.h"

namespace real = textio::real;

namespace {


std::string str(const platform::CountedString& s) { return std::string(s.bytes, s.length); }

TEST_F(ProgramControlWord, SameBytesAsThePlainSteps) {
    XorShift r{0x853C49E6748FEA9Bu};
    const std::int32_t widths[] = {real::no_width, real::no_width, 0, 1, 8, 9, 10, 16, 22, 24, 30, 300, -1};
    const std::int32_t decimals_list[] = {-1, -1, -1, 0, 1, 2, 3, 5, 10, 16, 17, 23, 40};
    for (int i = 0; i < 300000; ++i) {
        std::uint16_t sign_exponent;
        std::uint64_t significand = r.next();
        switch (r.next() % 7) {
            case 0:  // every exponent
                sign_exponent = static_cast<std::uint16_t>(r.next());
                break;
            case 1:  // doubles' range
                sign_exponent = static_cast<std::uint16_t>(16383 - 1100 + r.next() % 2200 +
                                                           (r.next() & 1) * 0x8000);
                break;
            case 2:  // near one: the thresholds and carries
                sign_exponent = static_cast<std::uint16_t>(16383 - 8 + r.next() % 70);
                significand |= std::uint64_t{1} << 63;
                if (r.next() & 1) significand |= 0x7FFFFFFFFFFF0000u;
                break;
            case 3: {  // just below a power of ten: the digit counts and the carries
                long double power = 1;
                for (int k = static_cast<int>(r.next() % 40); k > 0; --k) power *= 10;
                long double below = power;
                for (int k = static_cast<int>(r.next() % 70); k > 0; --k) below /= 2;
                const real::Extended80 near(power - below);
                sign_exponent = static_cast<std::uint16_t>(near.sign_exponent() | (r.next() & 0x8000));
                significand = near.significand() - r.next() % 4;
                break;
            }
            case 4: {  // integers and near-integers of up to 20 digits, leading nines often
                std::uint64_t whole = r.next() >> (r.next() % 64);
                if (r.next() & 1) {
                    const std::uint64_t scale = real::powers_of_ten[r.next() % 18];
                    whole = (whole % scale) + (99 + r.next() % 2) * scale;  // 99... or 100...
                }
                if (whole == 0) whole = 9;
                const real::Extended80 near(static_cast<long double>(whole) -
                                              static_cast<long double>(r.next() % 3) / 1e6L);
                sign_exponent = near.sign_exponent();
                significand = near.significand() ^ (r.next() % 8);
                break;
            }
            case 5: {  // within a few tolerances below one or a tenth: the bands
                // 10^-9, 10^-14, 10^-15 and 10^-16 in units of 2^-64.
                const std::uint64_t tolerances[] = {18446744074u, 184467u, 18447u, 1845u};
                const std::uint64_t below = r.next() % (4 * r.pick(tolerances));
                if (r.next() & 1) {
                    sign_exponent = 0x3FFE;  // 1 - below * 2^-64
                    significand = 0 - below;
                } else {
                    sign_exponent = 0x3FFB;  // a tenth less below * 2^-67
                    significand = 0xCCCCCCCCCCCCCCCDu - below;
                }
                break;
            }
            default: {  // a double widened
                const std::uint64_t bits = r.next();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (d != d) d = 1.0;
                const real::Extended80 wide(static_cast<long double>(d));
                sign_exponent = wide.sign_exponent();
                significand = wide.significand();
            }
        }
        if ((sign_exponent & 0x7FFF) != 0 && (sign_exponent & 0x7FFF) != 0x7FFF) {
            significand |= std::uint64_t{1} << 63;  // the canonical encodings
        }
        volatile std::uint64_t m = significand;
        volatile std::uint16_t e = sign_exponent;
        const long double value = real::Extended80(e, m).value();
        const std::int32_t width = r.pick(widths);
        const std::int32_t decimals = r.pick(decimals_list);
        const auto kind = static_cast<std::int32_t>(r.next() % 6);
        ASSERT_EQ(str(real::format_real(value, width, decimals, kind)),
                  str(reference::format_real(value, width, decimals, kind)))
            << std::hex << "0x" << sign_exponent << " " << significand << std::dec << " width "
            << width << " decimals " << decimals << " kind " << kind;
    }
}

// The double's entry has a copy of its own for the request with no width,
// no decimals and the double's kind: random bit patterns of every class
// through it, a quarter of them subnormal or zero, each against the steps'
// bytes for the widened value. Among them are the chains the brackets
// refuse, about one value in twenty.
TEST_F(ProgramControlWord, TheDoublesDefaultRequestGivesTheStepsBytes) {
    XorShift r{0x9E3779B97F4A7C15u};
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = r.next();
        if ((r.next() & 3) == 0) bits &= 0x800FFFFFFFFFFFFFu;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (d != d) continue;
        volatile double stored = d;
        const long double widened = stored;
        ASSERT_EQ(str(real::format_real(d, real::no_width, -1, real::kind_double)),
                  str(reference::format_real(widened, real::no_width, -1, real::kind_double)))
            << std::hex << bits;
    }
}

// Small and large values whose digits lie on a rounding boundary, or
// within a few units in the last place of one: half a unit of the 16th
// digit, or of a digit further on, over or times a power of ten. The
// bracket of the chain that scales them to their digits cannot settle
// those, so these take the chain, and those a little further off take the
// bracket at its edge.
TEST_F(ProgramControlWord, ValuesAtARoundingBoundary) {
    XorShift r{0x6A09E667F3BCC909u};
    const std::int32_t decimals_list[] = {-1, -1, -1, 2, 10, 40};
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t digits = 1 + static_cast<std::int32_t>(r.next() % 17);
        const std::uint64_t scale = real::powers_of_ten[digits - 1];
        const std::uint64_t leading = scale + r.next() % (9 * scale);  // `digits` digits
        long double value = static_cast<long double>(leading) + 0.5L;
        if (r.next() & 1) {
            for (int k = digits + 4 + static_cast<int>(r.next() % 320); k > 0; --k) value /= 10;
        } else {
            for (int k = 20 - digits + static_cast<int>(r.next() % 300); k > 0; --k) value *= 10;
        }
        real::Extended80 bits(value);
        const std::uint64_t nudge = r.next() % 2000;
        volatile std::uint64_t m =
            (r.next() & 1) ? bits.significand() + nudge : bits.significand() - nudge;
        volatile std::uint16_t e = bits.sign_exponent();
        value = real::Extended80(e, m | (std::uint64_t{1} << 63)).value();
        const std::int32_t decimals = r.pick(decimals_list);
        const auto kind =
            (r.next() & 1) ? std::int32_t{real::kind_double} : static_cast<std::int32_t>(r.next() % 6);
        ASSERT_EQ(str(real::format_real(value, real::no_width, decimals, kind)),
                  str(reference::format_real(value, real::no_width, decimals, kind)))
            << std::hex << "0x" << e << " " << m << std::dec << " decimals " << decimals
            << " kind " << kind;
    }
}


// Small values in the fixed form whose decimals run out exactly at their
// first digit, which is a 5 or lies within a few units of one: the
// rounding alone then decides the text ("0.00001" or "0.00000"), and a
// bracket whose ends round apart, though they give the same (no) digits,
// must leave it to the chain.
TEST_F(ProgramControlWord, TheRoundingAloneDecidesTheLastDecimal) {
    XorShift r{0x510E527FADE682D1u};
    for (std::int32_t decimals = 5; decimals <= 40; ++decimals) {
        long double half_unit = 5;
        for (int k = 0; k <= decimals; ++k) half_unit /= 10;
        const real::Extended80 bits(half_unit);
        for (int nudge = -40; nudge <= 40; ++nudge) {
            const std::uint64_t m = bits.significand() + static_cast<std::uint64_t>(nudge);
            const long double value =
                real::Extended80(bits.sign_exponent(), m | (std::uint64_t{1} << 63)).value();
            const auto kind = static_cast<std::int32_t>(r.next() % 6);
            for (std::int32_t d : {decimals, decimals - 1, decimals + 1}) {
                ASSERT_EQ(str(real::format_real(value, real::no_width, d, kind)),
                          str(reference::format_real(value, real::no_width, d, kind)))
                    << std::hex << m << std::dec << " decimals " << d << " kind " << kind;
            }
        }
    }
}

// The edges of the scientific form's shortcut for typical values, where
// it settles the digits as one number and writes the text at once, and
// where it refuses and leaves them to the steps: integer parts of one
// digit fewer than the budget and of the budget's own length, carries into
// the leading place from the last digit and across all nines, values just
// below 1 - correction and one, at 2^-14, just below 2^64, in every kind
// (budgets of 10 to 23 digits), widths that pad and widths that shorten
// the budget, both signs. Each against the steps' bytes.
TEST_F(ProgramControlWord, TheScientificShortcutsEdgesGiveTheStepsBytes) {
    std::vector<long double> values;
    long double power = 1;
    for (int k = 0; k <= 20; ++k, power *= 10) {
        for (const long double v : {power, power - 0.5L, power + 0.5L, power - 0.25L}) {
            values.push_back(v);
        }
    }
    long double tenth = 1;
    for (int k = 1; k <= 20; ++k) {
        tenth /= 10;
        values.push_back(tenth);
        values.push_back(1 - tenth);        // nines, carried when rounded
        values.push_back(1 - tenth / 2);
        values.push_back(tenth * 0.5L);     // half a unit of a digit
    }
    values.push_back(0x1p-14L);
    values.push_back(0x1.fffffffffffffp-15L);
    values.push_back(0x1.0000000000001p-14L);
    values.push_back(0x1.fffffffffffffffep63L);
    values.push_back(0x1p63L);
    values.push_back(9.9999999999999995L);
    values.push_back(0.99999999999999994L);
    values.push_back(99999.999999999999L);
    values.push_back(5.0L);
    // Just below one and 1 - correction, a few units of the last place at
    // a time, for the tolerances of every kind (10^-9 to 10^-16).
    const std::uint64_t units_below[] = {1, 2, 1845, 1846, 18447, 184467, 18446744074u,
                                         18446744075u, 36893488148u};
    for (const std::uint64_t below : units_below) {
        values.push_back(textio::real::Extended80(0x3FFE, 0 - below).value());
    }
    const std::int32_t widths[] = {real::no_width, 0, 1, 9, 12, 20, 30, -5};
    for (const long double magnitude : values) {
        for (const long double value : {magnitude, -magnitude}) {
            // The value as the unit holds it, and as the nearest double.
            for (const long double v : {value, static_cast<long double>(static_cast<double>(value))}) {
                for (std::int32_t kind = 0; kind <= 5; ++kind) {
                    for (const std::int32_t width : widths) {
                        ASSERT_EQ(str(real::format_real(v, width, -1, kind)),
                                  str(reference::format_real(v, width, -1, kind)))
                            << std::hexfloat << v << std::dec << " width " << width << " kind "
                            << kind;
                        ASSERT_EQ(str(real::format_real(static_cast<double>(v), width, -1, kind)),
                                  str(reference::format_real(
                                      static_cast<long double>(static_cast<double>(v)), width, -1,
                                      kind)))
                            << std::hexfloat << v << std::dec << " as a double, width " << width
                            << " kind " << kind;
                    }
                }
            }
        }
    }
}

}  // namespace
