#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "fpu_fixture.h"
#include "xorshift.h"
#include "platform/decimal_digits_sse2.h"
#include "textio/real/extended80.h"
#include "textio/real/decimal_digits.h"
#include "textio/real/positive_extended.h"
#include "textio/real/quotient_chain.h"
#include "textio/real/real_kind_constants.h"
#include "textio/real/format_real.h"
#include "textio/real/chain_bracket.h"
#include "textio/real/rounded_digits.h"

namespace real = textio::real;

namespace {

using real::format_real;
using real::no_width;

std::string str(const platform::CountedString& s) { return std::string(s.bytes, s.length); }

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Built at run time: a compiler folding the bytes into a constant reads
// unnormal encodings as NaNs.
long double raw80(std::uint16_t sign_exponent, std::uint64_t significand) {
    volatile std::uint16_t e = sign_exponent;
    volatile std::uint64_t s = significand;
    return real::Extended80(e, s).value();
}

struct Case {
    const char* label;
    long double value;
    std::int32_t width;
    std::int32_t decimals;
    std::int32_t kind;
    std::string expected;
};

class FormatReal : public ProgramControlWord, public ::testing::WithParamInterface<Case> {};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

TEST_P(FormatReal, GivesExactText) {
    const Case& c = GetParam();
    const std::string got = str(format_real(c.value, c.width, c.decimals, c.kind));
    EXPECT_EQ(got, c.expected) << c.label;
}

// The value of the double nearest a decimal text, widened exactly.
long double d(double v) { return v; }

const Case scientific_cases[] = {
    {"five", d(5), no_width, -1, real::kind_double, " 5.000000000000000E+000"},
    {"minus five", d(-5), no_width, -1, real::kind_double, "-5.000000000000000E+000"},
    {"zero", d(0.0), no_width, -1, real::kind_double, " 0.000000000000000E+000"},
    {"negative zero", d(-0.0), no_width, -1, real::kind_double, "-0.000000000000000E+000"},
    {"one tenth", d(0.1), no_width, -1, real::kind_double, " 1.000000000000000E-001"},
    {"one third", d(1.0 / 3), no_width, -1, real::kind_double, " 3.333333333333333E-001"},
    {"two thirds: 17th digit 2", d(2.0 / 3), no_width, -1, real::kind_double,
     " 6.666666666666666E-001"},
    {"largest double", d(DBL_MAX), no_width, -1, real::kind_double, " 1.797693134862316E+308"},
    {"smallest subnormal", d(4.9406564584124654e-324), no_width, -1, real::kind_double,
     " 4.940656458412465E-324"},
    {"subnormal near 1.5e-310", d(1.5e-310), no_width, -1, real::kind_double,
     " 1.500000000000020E-310"},
    {"18 integer digits", d(123456789012345678.0), no_width, -1, real::kind_double,
     " 1.234567890123457E+017"},
    // The digit after the budget is 5: the integer digits round half up,
    // through each of their routes (the division bracket, the integer
    // part's digits, the quotients one by one), at an exact half and just
    // above it.
    {"20000000000000005004: 17th digit 5, then 004", raw80(0x403F, 0x8AC7230489E809C6),
     no_width, -1, real::kind_double, " 2.000000000000001E+019"},
    {"20000000000000005000: an exact half", raw80(0x403F, 0x8AC7230489E809C4), no_width, -1,
     real::kind_double, " 2.000000000000001E+019"},
    {"19999999999999995000: the half carries into the first digit",
     raw80(0x403F, 0x8AC7230489E7F63C), no_width, -1, real::kind_double,
     " 2.000000000000000E+019"},
    {"100000000000000050000: a half one step below", raw80(0x4041, 0xAD78EBC5AC62186A),
     no_width, -1, real::kind_double, " 1.000000000000001E+020"},
    {"12345678901234565: a half below 2^64", raw80(0x4034, 0xAF715175AD2E1400), no_width, -1,
     real::kind_double, " 1.234567890123457E+016"},
    {"9999999999999995: a half of the quotients, after the leading 0",
     raw80(0x4034, 0x8E1BC9BF03FFEC00), no_width, -1, real::kind_double,
     " 1.000000000000000E+016"},
    {"ring wraps: 1e25", d(1e25), no_width, -1, real::kind_double, " 1.000000000000000E+025"},
    {"just below ten carries", d(9.999999999999998), no_width, -1, real::kind_double,
     " 1.000000000000000E+001"},
    {"just below ten keeps a 0", d(9.999999999999995), no_width, -1, real::kind_double,
     " 0.999999999999999E+001"},
    {"below ten, outside the band", d(9.99999999999999), no_width, -1, real::kind_double,
     " 9.999999999999989E+000"},
    {"just below one carries", d(0.9999999999999999), no_width, -1, real::kind_double,
     " 1.000000000000000E+000"},
    {"just below one keeps a 0", d(0.9999999999999994), no_width, -1, real::kind_double,
     " 0.999999999999999E+000"},
    {"just below a tenth", d(0.09999999999999994), no_width, -1, real::kind_double,
     " 0.999999999999999E-001"},
};
INSTANTIATE_TEST_SUITE_P(Scientific, FormatReal, ::testing::ValuesIn(scientific_cases),
                         case_names::by(&Case::label));

// Each kind's band below one: a value within its tolerance c of one (here
// 0.55 c below) writes no integer digit and keeps the carry place's 0; one
// outside it (1.5 c below) is an ordinary value below one. A band of half
// or twice the width puts one of the two on the wrong side.
const Case band_cases[] = {
    {"single, in the band", raw80(0x3FFE, 0xFFFFFFFDA344C347), no_width, -1, real::kind_single,
     " 0.999999999E+00"},
    {"single, below it", raw80(0x3FFE, 0xFFFFFFF98EBB88F1), no_width, -1, real::kind_single,
     " 9.999999985E-01"},
    {"double, in the band", raw80(0x3FFE, 0xFFFFFFFFFFFFD85E), no_width, -1, real::kind_double,
     " 0.999999999999999E+000"},
    {"double, below it", raw80(0x3FFE, 0xFFFFFFFFFFFF93EA), no_width, -1, real::kind_double,
     " 9.999999999999985E-001"},
    {"extended, in the band", raw80(0x3FFE, 0xFFFFFFFFFFFFFC09), no_width, -1,
     real::kind_extended, " 0.9999999999999999E+0000"},
    {"extended, below it", raw80(0x3FFE, 0xFFFFFFFFFFFFF531), no_width, -1,
     real::kind_extended, " 9.9999999999999985E-0001"},
    {"int64, in the band", raw80(0x3FFE, 0xFFFFFFFFFFFE73AF), no_width, -1, real::kind_int64,
     " 0.99999999999999E+0000"},
    {"int64, below it", raw80(0x3FFE, 0xFFFFFFFFFFFBC723), no_width, -1, real::kind_int64,
     " 9.99999999999985E-0001"},
    {"fixed4, in the band", raw80(0x3FFE, 0xFFFFFFFFFFFFFC09), no_width, -1, real::kind_fixed4,
     " 0.9999999999999999450092E+0"},
    {"fixed4, below it", raw80(0x3FFE, 0xFFFFFFFFFFFFF531), no_width, -1, real::kind_fixed4,
     " 9.9999999999999985003315E-1"},
    {"float128, in the band", raw80(0x3FFE, 0xFFFFFFFFFFFFFC09), no_width, -1,
     real::kind_float128, " 0.9999999999999999E+0000"},
    {"float128, below it", raw80(0x3FFE, 0xFFFFFFFFFFFFF531), no_width, -1,
     real::kind_float128, " 9.9999999999999985E-0001"},
};
INSTANTIATE_TEST_SUITE_P(Band, FormatReal, ::testing::ValuesIn(band_cases),
                         case_names::by(&Case::label));

const Case special_cases[] = {
    {"+inf", d(INFINITY), no_width, -1, real::kind_double, blanks(19) + "+Inf"},
    {"-inf", d(-INFINITY), no_width, -1, real::kind_double, blanks(19) + "-Inf"},
    {"nan", d(NAN), no_width, -1, real::kind_double, blanks(20) + "Nan"},
    {"negative nan", -d(NAN), no_width, -1, real::kind_double, blanks(20) + "Nan"},
    {"+inf, width 2", d(INFINITY), 2, -1, real::kind_double, "+Inf"},
    {"nan, width 0", d(NAN), 0, -1, real::kind_double, "Nan"},
    {"nan, decimals 2", d(NAN), 5, 2, real::kind_double, "  Nan"},
    {"signalling nan payload", raw80(0x7FFF, 0x8000000000000001), no_width, -1,
     real::kind_double, blanks(20) + "Nan"},
    {"pseudo-infinity", raw80(0xFFFF, 0), no_width, -1, real::kind_double,
     blanks(19) + "-Inf"},
    {"pseudo-nan", raw80(0x7FFF, 1), 0, -1, real::kind_double, "Nan"},
};
INSTANTIATE_TEST_SUITE_P(Special, FormatReal, ::testing::ValuesIn(special_cases),
                         case_names::by(&Case::label));

const Case width_cases[] = {
    {"width 9", d(5), 9, -1, real::kind_double, " 5.0E+000"},
    {"width 0 takes min_len", d(5), 0, -1, real::kind_double, " 5.0E+000"},
    {"width 8 takes min_len", d(5), 8, -1, real::kind_double, " 5.0E+000"},
    {"width 10", d(5), 10, -1, real::kind_double, " 5.00E+000"},
    {"width 22", d(5), 22, -1, real::kind_double, " 5.00000000000000E+000"},
    {"width 24", d(5), 24, -1, real::kind_double, "  5.000000000000000E+000"},
    {"width 30", d(5), 30, -1, real::kind_double, blanks(7) + " 5.000000000000000E+000"},
    {"width -1", d(5), -1, -1, real::kind_double, " 5.000000000000000E+000"},
    {"zero, width 0", d(0.0), 0, -1, real::kind_double, " 0.0E+000"},
    {"negative zero, width 9", d(-0.0), 9, -1, real::kind_double, "-0.0E+000"},
    {"carry adds a character", d(99999.5), 9, -1, real::kind_double, " 1.00E+005"},
    {"rounded to two digits", d(12345.678), 9, -1, real::kind_double, " 1.2E+004"},
    {"width 300 stops at 255", d(5), 300, -1, real::kind_double,
     blanks(232) + " 5.000000000000000E+000"},
    {"width 255", d(5), 255, -1, real::kind_double, blanks(232) + " 5.000000000000000E+000"},
};
INSTANTIATE_TEST_SUITE_P(Width, FormatReal, ::testing::ValuesIn(width_cases),
                         case_names::by(&Case::label));

const Case fixed_cases[] = {
    {"5, decimals 0", d(5), no_width, 0, real::kind_double, blanks(22) + "5"},
    {"2.5 rounds half up", d(2.5), no_width, 0, real::kind_double, blanks(22) + "3"},
    {"3.5", d(3.5), no_width, 0, real::kind_double, blanks(22) + "4"},
    {"0.5", d(0.5), no_width, 0, real::kind_double, blanks(22) + "1"},
    {"9.5 gains a digit", d(9.5), no_width, 0, real::kind_double, blanks(21) + "10"},
    {"-2.5", d(-2.5), no_width, 0, real::kind_double, blanks(21) + "-3"},
    {"-0.5", d(-0.5), no_width, 0, real::kind_double, blanks(21) + "-1"},
    {"negative zero", d(-0.0), no_width, 0, real::kind_double, blanks(21) + "-0"},
    {"just below a half", d(0.49999999999999994), no_width, 0, real::kind_double,
     blanks(22) + "0"},
    {"5, decimals 2", d(5), no_width, 2, real::kind_double, blanks(19) + "5.00"},
    {"5, decimals 2, width 10", d(5), 10, 2, real::kind_double, "      5.00"},
    {"5, decimals 2, width 1", d(5), 1, 2, real::kind_double, "5.00"},
    {"123.456", d(123.456), 0, 2, real::kind_double, "123.46"},
    {"0.005", d(0.005), 0, 2, real::kind_double, "0.01"},
    {"0.0001234", d(0.0001234), 0, 2, real::kind_double, "0.00"},
    {"1e-300", d(1e-300), 0, 2, real::kind_double, "0.00"},
    {"-0.0001234", d(-0.0001234), 0, 2, real::kind_double, "-0.00"},
    {"zero, decimals 2", d(0.0), 0, 2, real::kind_double, "0.00"},
    {"negative zero, decimals 2", d(-0.0), 0, 2, real::kind_double, "-0.00"},
    {"0.95 lies below", d(0.95), 0, 1, real::kind_double, "0.9"},
    {"4.35", d(4.35), 0, 1, real::kind_double, "4.3"},
    {"99.95", d(99.95), 0, 1, real::kind_double, "100.0"},
    {"0.07", d(0.07), 0, 3, real::kind_double, "0.070"},
    {"0.0123", d(0.0123), 0, 5, real::kind_double, "0.01230"},
    {"decimals above the budget", d(5), 0, 20, real::kind_double, "5.0000000000000000"},
    {"1e20", d(1e20), 0, 2, real::kind_double, "100000000000000000000.00"},
    {"20 digits", d(12345678901234567890.0), 0, 0, real::kind_double, "12345678901234570000"},
    {"20 digits, an exact half", raw80(0x403F, 0x8AC7230489E809C4), 0, 0, real::kind_double,
     "20000000000000010000"},
    {"21 digits, an exact half", raw80(0x4041, 0xAD78EBC5AC62186A), 0, 0, real::kind_double,
     "100000000000000100000"},
    {"1e35 still fixed", d(1e35), 0, 2, real::kind_double,
     "100000000000000000000000000000000000.00"},
    {"1e36 turns scientific", d(1e36), 0, 2, real::kind_double, " 1.000000000000000E+036"},
    {"leading 0 kept", d(9.999999999999991), 0, 16, real::kind_double, "09.9999999999999900"},
    {"40 zeros at most", d(1e-50), 0, 16, real::kind_double, "0.0000000000000000"},
};
INSTANTIATE_TEST_SUITE_P(Fixed, FormatReal, ::testing::ValuesIn(fixed_cases),
                         case_names::by(&Case::label));

const Case kind_cases[] = {
    {"single", d(5), no_width, -1, real::kind_single, " 5.000000000E+00"},
    {"extended", d(5), no_width, -1, real::kind_extended, " 5.0000000000000000E+0000"},
    {"float128", d(5), no_width, -1, real::kind_float128, " 5.0000000000000000E+0000"},
    {"int64", d(5), no_width, -1, real::kind_int64, " 5.00000000000000E+0000"},
    {"fixed4: no exponent minimum", d(5), no_width, -1, real::kind_fixed4,
     " 5.0000000000000000000000E+0"},
    {"single one third", d(1.0 / 3), no_width, -1, real::kind_single, " 3.333333333E-01"},
    {"extended one tenth", 0.1L, no_width, -1, real::kind_extended,
     " 1.0000000000000000E-0001"},
    {"extended largest", LDBL_MAX, no_width, -1, real::kind_extended,
     " 1.1897314953572318E+4932"},
    {"extended smallest subnormal", raw80(0x0000, 1), no_width, -1, real::kind_extended,
     " 3.6451995318824746E-4951"},
    {"single, decimals 2: the double lies below 2.675", d(2.675), 0, 2, real::kind_single, "2.67"},
    {"fixed4 scientific exponent", d(-123.5), no_width, -1, real::kind_fixed4,
     "-1.2350000000000000000000E+2"},
    // An exponent of four digits where the kind asks for three or two: the
    // first exponent that needs its fourth digit, either side of zero.
    {"1e1000 as a double's kind", raw80(0x4CF8, 0xF38DB1F9DD3DAC05), no_width, -1,
     real::kind_double, " 1.000000000000000E+1000"},
    {"1e-1000 as a single's kind", raw80(0x3305, 0x868A9188A89E1467), no_width, -1,
     real::kind_single, " 1.000000000E-1000"},
};
INSTANTIATE_TEST_SUITE_P(Kind, FormatReal, ::testing::ValuesIn(kind_cases),
                         case_names::by(&Case::label));

// Encodings that no arithmetic produces; the unit faults on some of them
// with an invalid operation. Whatever text they give, they must give it
// without a fault (the fixture unmasks invalid operations).
TEST_F(ProgramControlWord, NonCanonicalEncodingsDoNotFault) {
    const long double values[] = {
        raw80(0x3FFF, 0x4000000000000000),  // unnormal: 0.5 under exponent 0
        raw80(0x4005, 0),                   // pseudo-zero
        raw80(0x0000, 0x8000000000000000),  // pseudo-denormal
        raw80(0x7FFF, 0x4000000000000000),  // pseudo-NaN
        raw80(0x0001, 0x0000000000000001),  // unnormal at the bottom of the range
    };
    for (long double v : values) {
        for (int kind = 0; kind <= 5; ++kind) {
            const platform::CountedString text = format_real(v, no_width, -1, kind);
            EXPECT_GT(text.length, 0);
        }
    }
    EXPECT_EQ(str(format_real(raw80(0x3FFF, 0x4000000000000000), no_width, -1, 1)),
              " 5.000000000000000E-001");
    EXPECT_EQ(str(format_real(raw80(0x4005, 0), no_width, -1, 1)), " 0.000000000000000E+000");
}

// Given by its bits, a value gives the text it gives as a value: random
// patterns of every class (subnormal, unnormal, special included), every
// kind, both forms.
TEST_F(ProgramControlWord, BitsGiveTheSameTextAsTheValue) {
    XorShift random{0x5851F42D4C957F2Du};
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t r = random.next();
        const auto sign_exponent = static_cast<std::uint16_t>(
            (r & 3) == 0 ? (r >> 16) & 0x8001 : (r >> 16));  // a quarter near zero
        const real::Extended80 bits(sign_exponent, random.next());
        const int kind = static_cast<int>((r >> 8) % 6);
        const int decimals = (r >> 12) & 1 ? -1 : static_cast<int>((r >> 40) % 20);
        EXPECT_EQ(str(format_real(bits, no_width, decimals, kind)),
                  str(format_real(bits.value(), no_width, decimals, kind)))
            << std::hex << sign_exponent << " " << bits.significand();
    }
}

// A double gives the text of its widening on the unit: random patterns of
// every class (a quarter of them subnormal or zero), every kind, both forms.
// A signalling NaN, which the unit's widening load would fault on, gives
// "Nan" without a fault.
TEST_F(ProgramControlWord, ADoubleGivesTheTextOfItsWideningOnTheUnit) {
    XorShift random{0x2545F4914F6CDD1Du};
    const std::uint64_t edges[] = {0, std::uint64_t{1} << 63, 1, 0x000FFFFFFFFFFFFFu,
                                   0x0010000000000000u, 0x7FEFFFFFFFFFFFFFu,
                                   0x7FF0000000000000u, 0xFFF0000000000000u,
                                   0x7FF8000000000000u, 0xFFF8000000000001u};
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t r = random.next();
        std::uint64_t pattern = i < 10 ? edges[i] : random.next();
        if (i >= 10 && (r & 3) == 0) pattern &= 0x800FFFFFFFFFFFFFu;
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        const bool signalling = (pattern & 0x7FF8000000000000u) == 0x7FF0000000000000u &&
                                (pattern & 0x000FFFFFFFFFFFFFu) != 0;
        if (signalling) continue;
        const int kind = static_cast<int>((r >> 8) % 6);
        const int decimals = (r >> 12) & 1 ? -1 : static_cast<int>((r >> 40) % 20);
        volatile double stored = value;
        const long double widened = stored;
        EXPECT_EQ(str(format_real(value, no_width, decimals, kind)),
                  str(format_real(widened, no_width, decimals, kind)))
            << std::hex << pattern;
    }
    for (const std::uint64_t pattern : {0x7FF0000000000001u, 0xFFF4000000000000u}) {
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        EXPECT_EQ(str(format_real(value, 0, -1, real::kind_double)), "Nan");
        EXPECT_EQ(platform::x87::status_word() & 0x01, 0);
    }
}

TEST_F(ProgramControlWord, LeavesNoExceptionFlags) {
    const long double values[] = {d(5), d(DBL_MAX), d(4.9406564584124654e-324), LDBL_MAX,
                                  raw80(0x0000, 1), d(0.1), d(-1e300)};
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        for (int decimals : {-1, 0, 2, 16}) {
            format_real(values[i], no_width, decimals, real::kind_double);
            // Unmasked flags would have faulted; a stray invalid flag would
            // fault at the next waiting instruction.
            EXPECT_EQ(platform::x87::status_word() & 0x0D, 0) << "value " << i;
        }
    }
}

}  // namespace

namespace {

// The integer emulation of the fraction loop against the unit itself, on
// random values of every exponent the loop meets.
TEST_F(ProgramControlWord, FractionDigitsMatchTheUnit) {
    XorShift random{0x9E3779B97F4A7C15u};
    auto next = [&random] { return random.next(); };
    const long double threshold = 1.0L - 0x901D7CF73AB0ACCAp-113L;
    const real::Extended80 threshold_bits(threshold);
    for (int i = 0; i < 300000; ++i) {
        // Significand with its top bit set, exponent from 2^-70 to 2^4.
        const std::uint64_t m = next() | (std::uint64_t{1} << 63);
        const int e = static_cast<int>(next() % 75) - 70;
        volatile long double x =
            real::Extended80(static_cast<std::uint16_t>(e + 16383), m).value();
        real::PositiveExtended emulated(x);
        long double unit = x;
        for (int step = 0; step < 25; ++step) {
            const bool above = unit > threshold;
            ASSERT_EQ(emulated.above(threshold_bits), above) << i << " step " << step;
            if (above) {
                unit = unit - static_cast<long double>(platform::x87::truncate(unit));
                emulated.drop_integer_part();
            }
            unit = unit * 10;
            emulated.multiply_by_ten();
            ASSERT_EQ(emulated.value(), unit) << i << " step " << step;
            ASSERT_EQ(static_cast<std::int64_t>(emulated.integer_part()),
                      platform::x87::truncate(unit));
        }
    }
}

}  // namespace

namespace {

// The rounding step's addition, x + y for 0 < y <= x, against the unit:
// random operands of every exponent distance (the sticky bits far below
// included), and the edges where the sum carries out of the top or lands on
// a tie.
TEST_F(ProgramControlWord, AdditionMatchesTheUnit) {
    XorShift random{0xD1B54A32D192ED03u};
    auto next = [&random] { return random.next(); };
    auto make = [](std::uint64_t m, int e) {
        return real::Extended80(static_cast<std::uint16_t>(e + 16383), m);
    };
    struct Pair {
        real::Extended80 x, y;
    };
    std::vector<Pair> pairs = {
        {make(~std::uint64_t{0}, 0), make(std::uint64_t{1} << 63, -64)},     // carry, tie
        {make(~std::uint64_t{0}, 0), make(~std::uint64_t{0}, 0)},            // carry, odd
        {make((std::uint64_t{1} << 63) | 1, 0), make(std::uint64_t{1} << 63, -64)},  // tie, odd
        {make(std::uint64_t{1} << 63, 0), make(std::uint64_t{1} << 63, -64)},        // tie, even
        {make(std::uint64_t{1} << 63, 0), make((std::uint64_t{1} << 63) | 1, -64)},  // past tie
        {make(std::uint64_t{1} << 63, 0), make(std::uint64_t{1} << 63, -200)},       // sticky only
    };
    for (int i = 0; i < 300000; ++i) {
        const int ex = static_cast<int>(next() % 80) - 70;
        const int ey = ex - static_cast<int>(next() % 140);
        std::uint64_t my = next() | (std::uint64_t{1} << 63);
        std::uint64_t mx = next() | (std::uint64_t{1} << 63);
        if (ey == ex && my > mx) std::swap(mx, my);
        pairs.push_back({make(mx, ex), make(my, ey)});
    }
    for (const Pair& p : pairs) {
        volatile long double x = p.x.value();
        volatile long double y = p.y.value();
        real::PositiveExtended sum(p.x);
        ASSERT_EQ(sum.below(p.y), x < y);
        sum.add(p.y);
        const long double unit = x + y;
        ASSERT_EQ(sum.value(), unit) << std::hex << p.x.significand() << " " << p.y.significand()
                                     << std::dec << " " << p.x.unbiased_exponent() << " "
                                     << p.y.unbiased_exponent();
    }
}

TEST_F(ProgramControlWord, DivisionByTenMatchesTheUnit) {
    XorShift random{0x2545F4914F6CDD1Du};
    auto next = [&random] { return random.next(); };
    const std::uint64_t edges[] = {std::uint64_t{1} << 63, ~std::uint64_t{0},
                                   0xA000000000000000u, 0x9FFFFFFFFFFFFFFFu,
                                   0xCCCCCCCCCCCCCCCDu, 0xA000000000000001u};
    for (int i = 0; i < 400000; ++i) {
        const std::uint64_t m = i < 6 ? edges[i] : next() | (std::uint64_t{1} << 63);
        const int e = static_cast<int>(next() % 16000);
        volatile long double x = real::Extended80(static_cast<std::uint16_t>(e + 16383), m).value();
        real::PositiveExtended emulated(x);
        long double unit = x;
        // A chain, as the generator runs it, down to below one.
        for (int step = 0; step < 40 && unit >= 1; ++step) {
            unit = unit / 10;
            emulated.divide_by_ten();
            ASSERT_EQ(emulated.value(), unit) << std::hex << m << " e " << std::dec << e
                                              << " step " << step;
        }
    }
}

}  // namespace

namespace {

// The thresholds that the integer form compares with are those the unit
// computes.
TEST_F(ProgramControlWord, OneMinusCorrectionAsTheUnitRoundsIt) {
    for (const real::KindConstants& k : real::kind_constants) {
        const real::Extended80 unit(1.0L - k.correction);
        EXPECT_EQ(unit.sign_exponent(), 0x3FFE);
        EXPECT_EQ(unit.significand(), k.one_minus_significand) << std::hex << k.one_minus_significand;
    }
}

}  // namespace

namespace {

// The significands where a table's ranges meet, three on either side of
// each start, and the ends of the significand's range.
template <std::size_t N>
std::vector<std::uint64_t> significands_around(const std::uint64_t (&range_start)[N]) {
    std::vector<std::uint64_t> edges = {std::uint64_t{1} << 63, ~std::uint64_t{0}};
    for (std::uint64_t start : range_start) {
        for (std::uint64_t d = 0; d < 3; ++d) {
            edges.push_back(start + d);
            edges.push_back(start - 1 - d);
        }
    }
    return edges;
}

// A chain of four-step divisions against single steps: from random
// values, and from values whose first four steps end near a range start,
// where the next range cannot come from K a alone.
void expect_quotient_chain_matches_single_steps(std::uint64_t m, int exponent, int limit) {
    const real::PositiveExtended start(
        real::Extended80(static_cast<std::uint16_t>(16383 + exponent), m));
    real::QuotientChain chain(start);
    const int count = chain.steps_from(limit);
    real::PositiveExtended steps = start;
    for (int k = 0; k < 4 * count; ++k) steps.divide_by_ten();
    ASSERT_EQ(chain.value().value(), steps.value()) << std::hex << m << std::dec << " " << exponent;
    // And one step further, from where the loop left the chain.
    chain.step();
    for (int k = 0; k < 4; ++k) steps.divide_by_ten();
    ASSERT_EQ(chain.value().value(), steps.value()) << std::hex << m << std::dec << " " << exponent;
}

TEST_F(ProgramControlWord, QuotientChainMatchesSingleSteps) {
    XorShift random{0x9E3779B97F4A7C15u};
    const std::vector<std::uint64_t> edges =
        significands_around(real::four_divisions.range_start);
    for (std::size_t i = 0; i < 1000000; ++i) {
        std::uint64_t m = i < edges.size() ? edges[i] : random.next();
        m |= std::uint64_t{1} << 63;
        const int exponent = 100 + static_cast<int>(random.next() % 1000);
        const int limit = exponent - static_cast<int>(random.next() % 300);
        expect_quotient_chain_matches_single_steps(m, exponent, limit);
    }
}

TEST_F(ProgramControlWord, QuotientChainMatchesSingleStepsAcrossRangeStarts) {
    const auto& table = real::four_divisions;
    for (int r = 1; r < real::FourDivisions::ranges; ++r) {
        const std::uint64_t start = table.range_start[r];
        for (const std::uint64_t k : {std::uint64_t{512}, std::uint64_t{1024}}) {
            // K a within max_term below the start, and a little around.
            for (std::uint64_t a = (start - table.max_term) / k - 2; a <= start / k + 2; ++a) {
                for (std::uint64_t w = 0; w < 1250; w += 7) {
                    const std::uint64_t m = 625 * a + w;
                    if (m < (std::uint64_t{1} << 63)) continue;
                    expect_quotient_chain_matches_single_steps(m, 200, 150);
                }
            }
        }
    }
}

}  // namespace

namespace {

// Chains of four multiplications at once against single steps: from the
// starts of the table's ranges, from random values, and from values whose
// 625a falls just short of a range start, where the term decides the next
// range; and the single step against the unit along the long chains of the
// smallest magnitudes.
void expect_multiplications_match_single_steps(std::uint64_t m, int exponent) {
    real::PositiveExtended once(
        real::Extended80(static_cast<std::uint16_t>(16383 + exponent), m));
    real::PositiveExtended steps = once;
    const int count = once.multiply_by_ten_thousand_below(-14);
    ASSERT_GT(count, 0);
    for (int k = 0; k < 4 * count; ++k) steps.multiply_by_ten();
    ASSERT_EQ(once.value(), steps.value()) << std::hex << m << std::dec << " " << exponent;
}

TEST_F(ProgramControlWord, FourMultiplicationsAtOnceMatchFourSteps) {
    XorShift random{0xBF58476D1CE4E5B9u};
    const std::vector<std::uint64_t> edges =
        significands_around(real::four_multiplications.range_start);
    for (std::size_t i = 0; i < 1000000; ++i) {
        std::uint64_t m = i < edges.size() ? edges[i] : random.next();
        // Ties in the last step need low bits that random patterns rarely
        // have: every few patterns, clear most of them.
        if (i >= edges.size() && (i & 3) == 0) m &= ~std::uint64_t{0} << (random.next() % 12);
        m |= std::uint64_t{1} << 63;
        expect_multiplications_match_single_steps(m, -1000 + static_cast<int>(random.next() % 980));
    }
}

TEST_F(ProgramControlWord, FourMultiplicationsMatchFourStepsAcrossRangeStarts) {
    const auto& table = real::four_multiplications;
    for (int r = 1; r < real::FourMultiplications::ranges; ++r) {
        const std::uint64_t start = table.range_start[r];
        for (std::uint64_t a = (start - table.term_limit) / 625 - 2; a <= start / 625 + 2; ++a) {
            for (const int k : {9, 10}) {
                for (std::uint64_t low = 0; low < (std::uint64_t{1} << k); low += 3) {
                    const std::uint64_t m = (a << k) | low;
                    if (m < (std::uint64_t{1} << 63) || (a << k) >> k != a) continue;
                    expect_multiplications_match_single_steps(m, -40);
                }
            }
        }
    }
}

TEST_F(ProgramControlWord, MultiplicationByTenMatchesTheUnitDownToTheSmallest) {
    XorShift random{0x94D049BB133111EBu};
    auto next = [&random] { return random.next(); };
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t m = next() | (std::uint64_t{1} << 63);
        const auto e = static_cast<std::uint16_t>(1 + next() % 16300);
        volatile long double x = real::Extended80(e, m).value();
        real::PositiveExtended emulated(x);
        long double unit = x;
        for (int step = 0; step < 200 && unit < 0.1L; ++step) {
            unit = unit * 10;
            emulated.multiply_by_ten();
            ASSERT_EQ(emulated.value(), unit) << std::hex << m << std::dec << " e " << e
                                              << " step " << step;
        }
    }
}

// A chain's bracket holds the chain's end, and its count of steps is the
// chain's: for the chain that scales a small value up, with every kind's
// threshold, and for the one that divides a large value below 2^64, over
// chains of every length bracketed and past them, against the chain taken
// one step at a time.
class ChainBracket : public ProgramControlWord {
protected:
    // Whether the bracket of the chain from x holds its end, reached in
    // `steps` steps.
    static ::testing::AssertionResult holds(const real::ChainBracket& bracket,
                                            const real::PositiveExtended& x,
                                            const real::PositiveExtended& end,
                                            int steps) {
        if (bracket.steps == steps && end.value() >= bracket.low.value() &&
            end.value() <= bracket.high.value()) {
            return ::testing::AssertionSuccess();
        }
        // Significands m of m 2^(e - 63), in decimal.
        return ::testing::AssertionFailure()
               << "from " << x.significand() << " e " << x.exponent() << ": " << steps
               << " steps to " << end.significand() << " e " << end.exponent() << "; bracket "
               << bracket.steps << " steps, " << bracket.low.significand() << " to "
               << bracket.high.significand() << " e " << bracket.low.exponent();
    }

    static std::uint64_t significand(XorShift& random, int i) {
        std::uint64_t m = random.next() | (std::uint64_t{1} << 63);
        // Ties in the steps need low bits that random patterns rarely have.
        if ((i & 3) == 0) m &= ~std::uint64_t{0} << (random.next() % 16);
        return m;
    }

    static real::PositiveExtended value(std::uint64_t m, int exponent) {
        return real::PositiveExtended(
            real::Extended80(static_cast<std::uint16_t>(16383 + exponent), m));
    }

    // Where a chain stops is open near `end` over or times a power of ten:
    // such a value, a few units in the last place off. The power comes from
    // the library's powl, not from a chain of steps that the chain under
    // test would retrace.
    static real::PositiveExtended near_stop(XorShift& random, long double end,
                                                        bool divide) {
        const long double power =
            std::pow(10.0L, static_cast<long double>(1 + random.next() % 330));
        const real::Extended80 bits(divide ? end / power : end * power);
        const std::uint64_t nudge = random.next() % 64;
        return value((random.next() & 1) ? bits.significand() + nudge : bits.significand() - nudge,
                     bits.unbiased_exponent());
    }
};

// The brackets rest on how far one step may move its result: half a unit
// in the last place for a product by ten, two fifths for a quotient, each
// at most the bound the bracket takes, relative to the result. Checked
// exactly in 128-bit integers, at the significands where the rounding is
// largest (ties of the product, the remainders of the quotient) and at
// random.
TEST(ChainStep, MovesItsResultByNoMoreThanTheBracketAllows) {
    XorShift random{0x2127599BF4325C37u};
    using Wide = unsigned __int128;
    for (int i = 0; i < 400000; ++i) {
        std::uint64_t m = random.next() | (std::uint64_t{1} << 63);
        if (i % 4 == 1) m = (m & ~std::uint64_t{3}) | 2;  // 10m = 4 mod 8: a tie when 3 bits drop
        if (i % 4 == 2) m = (m & ~std::uint64_t{7}) | 4;  // 10m = 8 mod 16: a tie when 4 bits drop
        if (i == 0) m = ~std::uint64_t{0};
        if (i == 1) m = std::uint64_t{1} << 63;
        const real::PositiveExtended x(
            real::Extended80(static_cast<std::uint16_t>(16383), m));

        real::PositiveExtended product = x;
        product.multiply_by_ten();
        const int up = product.exponent() - x.exponent();  // 3 or 4 bits dropped
        const Wide scaled_result = static_cast<Wide>(product.significand()) << up;
        const Wide exact = static_cast<Wide>(m) * 10;
        const Wide product_error = scaled_result > exact ? scaled_result - exact : exact - scaled_result;
        // error / 2^up <= c / 10 units of the result's last place, which
        // is (c / 5) 2^-64 (2^63 / m_i) of it
        ASSERT_LE(product_error * 10,
                  static_cast<Wide>(real::multiplication_error_fifths) << up)
            << std::hex << m;

        real::PositiveExtended quotient = x;
        quotient.divide_by_ten();
        const int down = x.exponent() - quotient.exponent();  // 3 or 4
        const Wide ten_result = static_cast<Wide>(quotient.significand()) * 10;
        const Wide shifted = static_cast<Wide>(m) << down;
        const Wide quotient_error = ten_result > shifted ? ten_result - shifted : shifted - ten_result;
        // error / 10 <= c / 10 units of the result's last place
        ASSERT_LE(quotient_error,
                  static_cast<Wide>(real::division_error_fifths))
            << std::hex << m;
    }
}

// chain_error_sum_bound against the sums it stands for: for every chain
// length bracketed and both directions, the largest sum of 2^-f_i over
// f_i = a + i log2 10 or a - i log2 10 (mod 1). Between the points a where
// some f_i is 0 every term falls as a grows, so the largest sums lie at
// those points, f_i = 0 counted as 2^0. Computed in long double, with
// every f within 2^-30 of the circle's seam counted as 0 (the chain's
// results lie within 2^-50 of x 10^(+-i), so such a point may fall on
// either side of it) and a margin of 10^-6 for the arithmetic. Where the
// bound is n itself, it holds term by term.
TEST(ChainErrorSum, BoundTakesInEveryChainsSum) {
    const long double alpha = std::log2(10.0L) - 3;
    const int longest = std::max(real::max_multiplications,
                                 real::max_divisions);
    for (const int direction : {1, -1}) {
        auto fraction = [](long double v) {
            long double f = v - std::floor(v);
            if (f > 1 - 0x1p-30L || f < 0x1p-30L) f = 0;
            return f;
        };
        // The sums at the points a_j = -j direction alpha, for every j.
        std::vector<long double> sums(static_cast<std::size_t>(longest) + 1, 0.0L);
        for (int n = 1; n <= longest; ++n) {
            long double largest = 0;
            for (int j = 1; j <= longest; ++j) {
                sums[j] += std::exp2(-fraction(static_cast<long double>(direction) * (n - j) * alpha));
                if (j <= n) largest = std::max(largest, sums[j]);
            }
            const std::uint64_t bound = real::chain_error_sum_bound(n);
            // n itself needs no margin: no term exceeds 1.
            if (bound == static_cast<std::uint64_t>(n) << 16) continue;
            ASSERT_LE(largest + 1e-6L, static_cast<long double>(bound) / 65536)
                << "n " << n << " direction " << direction;
        }
    }
}

// A number of 64-bit limbs, lowest first, exact: enough arithmetic to
// hold the scaled products against m 10^n.
class BigNumber {
public:
    explicit BigNumber(std::uint64_t v) : limbs_{v} {}

    BigNumber times(std::uint64_t v) const {
        BigNumber r(0);
        r.limbs_.clear();
        unsigned __int128 carry = 0;
        for (const std::uint64_t l : limbs_) {
            const unsigned __int128 p = static_cast<unsigned __int128>(l) * v + carry;
            r.limbs_.push_back(static_cast<std::uint64_t>(p));
            carry = p >> 64;
        }
        r.limbs_.push_back(static_cast<std::uint64_t>(carry));
        return r;
    }

    BigNumber plus(const BigNumber& other) const {
        BigNumber r(0);
        r.limbs_.clear();
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(limbs_.size(), other.limbs_.size()); ++i) {
            const std::uint64_t a = i < limbs_.size() ? limbs_[i] : 0;
            const std::uint64_t b = i < other.limbs_.size() ? other.limbs_[i] : 0;
            const std::uint64_t sum = a + b;
            const std::uint64_t with_carry = sum + carry;
            carry = static_cast<std::uint64_t>(sum < a) + static_cast<std::uint64_t>(with_carry < sum);
            r.limbs_.push_back(with_carry);
        }
        r.limbs_.push_back(carry);
        return r;
    }

    BigNumber shifted_left(int bits) const {
        BigNumber r(0);
        r.limbs_.assign(static_cast<std::size_t>(bits / 64), 0);
        const int s = bits % 64;
        std::uint64_t carry = 0;
        for (const std::uint64_t l : limbs_) {
            r.limbs_.push_back((l << s) | carry);
            carry = s == 0 ? 0 : l >> (64 - s);
        }
        r.limbs_.push_back(carry);
        return r;
    }

    // -1, 0 or 1 as this is below, equal to or above `other`.
    int compare(const BigNumber& other) const {
        const std::size_t n = std::max(limbs_.size(), other.limbs_.size());
        for (std::size_t i = n; i-- > 0;) {
            const std::uint64_t a = i < limbs_.size() ? limbs_[i] : 0;
            const std::uint64_t b = i < other.limbs_.size() ? other.limbs_[i] : 0;
            if (a != b) return a < b ? -1 : 1;
        }
        return 0;
    }

private:
    std::vector<std::uint64_t> limbs_;
};

// scaled_by_power_of_ten's claim, on which bracket_of rests: for x = m
// 2^(e - 63), the exact x 10^n lies at or above its result h 2^(exponent
// - 63) and below (h + 3) 2^(exponent - 63), and h has its top bit. With
// k = exponent - e, that is h 2^k <= m 10^n < (h + 3) 2^k for n >= 0, and
// h 10^-n <= m 2^-k < (h + 3) 10^-n below, in exact integers: for every
// power in the table, at the ends of the significands' range, at random,
// and where a power's truncated bits reach h's last place.
TEST(ScaledByPowerOfTen, LiesAtOrAboveItsResultAndWithinThreeUnits) {
    XorShift random{0x3243F6A8885A308Du};
    const std::uint64_t top = std::uint64_t{1} << 63;
    std::vector<std::uint64_t> significands = {top, top + 1, ~std::uint64_t{0},
                                               ~std::uint64_t{0} - 1, 0xA18E0B7BD58DCDB4u};
    for (int i = 0; i < 120; ++i) significands.push_back(random.next() | top);
    BigNumber power(1);  // 10^|n|
    for (int direction : {1, -1}) {
        power = BigNumber(1);
        for (int step = 0;; ++step) {
            const int n = direction * step;
            if (n > real::max_multiplications || -n > real::max_divisions) {
                break;
            }
            if (direction == 1 || step > 0) {
                for (const std::uint64_t m : significands) {
                    const real::Scaled s =
                        real::scaled_by_power_of_ten(m, 0, n);
                    ASSERT_TRUE(s.significand >> 63) << std::hex << m << std::dec << " n " << n;
                    const int k = s.exponent;
                    const BigNumber exact = n >= 0 ? power.times(m) : BigNumber(m).shifted_left(-k);
                    // (h + extra) 2^k, or (h + extra) 10^-n
                    auto scaled = [&](std::uint64_t extra) {
                        const BigNumber h(s.significand);
                        if (n >= 0) return h.plus(BigNumber(extra)).shifted_left(k);
                        return power.times(s.significand).plus(power.times(extra));
                    };
                    ASSERT_GE(exact.compare(scaled(0)), 0)
                        << std::hex << m << std::dec << " n " << n;
                    ASSERT_LT(exact.compare(scaled(3)), 0)
                        << std::hex << m << std::dec << " n " << n;
                }
            }
            power = power.times(10);
        }
    }
}

// bracket_of's two ends against the bound its proof gives, computed
// exactly in 128-bit integers: with the steps' errors summing to E = c/5
// 2^-64 B(n) and n steps from s, the end lies at or above s (1 - E) and
// below (s + 3)(1 + E (1 + E)). Both ends must take in that
// whole range, for significands at either end of the format's range and at
// random, every chain length bracketed, and errors of every size.
TEST(BracketOf, BothEndsTakeInTheProvedBound) {
    using Wide = unsigned __int128;
    XorShift random{0x6A09E667F3BCC909u};
    const std::uint64_t top = std::uint64_t{1} << 63;
    const std::uint64_t extremes[] = {top, top + 1, top + 2, ~std::uint64_t{0} - 5,
                                      ~std::uint64_t{0} - 1700, top + (top >> 1)};
    int formed = 0;
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t m = (i % 3 == 0) ? random.pick(extremes) : random.next() | top;
        int n = 1 + static_cast<int>(random.next() % real::max_multiplications);
        if (i % 5 == 0) n = real::max_multiplications;
        int fifths = 1 + static_cast<int>(random.next() % 10);
        if (i % 2 == 0) {
            fifths = (i % 4 == 0) ? real::multiplication_error_fifths
                                  : real::division_error_fifths;
        }
        // A drift that comes out a whole number of units, where the bound
        // leaves the high end no unit to spare: s n c / 5 = k 2^64.
        if (i % 7 == 0) {
            m = top;
            fifths = 5;
            n = 2 * (1 + static_cast<int>(random.next() % 170));
        }
        const real::Scaled s = {m, static_cast<int>(random.next() % 64) - 32};
        real::ChainBracket b;
        const std::uint64_t drift = real::drift_of(s, real::drift_bound(n, fifths));
        if (!real::bracket_of(s, n, drift, &b)) continue;
        ++formed;
        ASSERT_EQ(b.steps, n);
        ASSERT_EQ(b.low.exponent(), s.exponent);
        ASSERT_EQ(b.high.exponent(), s.exponent);
        // E = (c / 5) 2^-64 B(n) = bc / (5 2^80), bc = c B(n) 2^16
        const Wide bc = static_cast<Wide>(real::chain_error_sum_bound(n)) *
                        static_cast<Wide>(fifths);
        const std::uint64_t low = b.low.significand();
        const std::uint64_t high = b.high.significand();
        ASSERT_LE(low, m);
        // (s - low) >= s E
        ASSERT_GE((static_cast<Wide>(m - low) * 5) << 80, static_cast<Wide>(m) * bc)
            << std::hex << m << std::dec << " n " << n << " c " << fifths << ": low " << low;
        // high - s - 3 >= (s + 3) E + (s + 3) E^2
        ASSERT_GE(high, m + 3);
        const Wide over = high - m - 3;
        const Wide s3 = static_cast<Wide>(m) + 3;
        const Wide first = s3 * bc * 5;             // times 2^-80 / 25
        const Wide second = s3 * bc * bc;           // times 2^-160 / 25
        const Wide room = (over * 25) << 80;        // times 2^-80 / 25
        ASSERT_GE(room, first) << std::hex << m << std::dec << " n " << n << " c " << fifths;
        const Wide spare = room - first;
        ASSERT_TRUE(spare >= (Wide{1} << 40) || (spare << 80) >= second)
            << std::hex << m << std::dec << " n " << n << " c " << fifths << ": high " << high;
    }
    EXPECT_GT(formed, 200000);
}

// The check that the scaling chain had not stopped one step early: v / 10
// at most t, against the exact product in 128-bit integers, for values
// within a few units of 10 t, at every threshold and at random ones.
TEST(TenthAtMost, HoldsExactlyAndRefusesNoValueWellBelow) {
    using Wide = unsigned __int128;
    XorShift random{0x510E527FADE682D1u};
    std::vector<real::Extended80> thresholds;
    for (const auto& k : real::kind_constants) {
        thresholds.emplace_back(real::one_tenth - k.correction);
    }
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t tm = (random.next() % 0x4CCCCCCCCCCCCCCDu) | (std::uint64_t{1} << 63);
        thresholds.emplace_back(static_cast<std::uint16_t>(16383 - 4), tm);
    }
    for (const real::Extended80& t : thresholds) {
        // 10 t = 10 t_m 2^(-4-63) = (10 t_m / 8) 2^(-1-63): v's significand
        // at exponent -1 against 10 t_m / 8.
        const Wide ten_tm = static_cast<Wide>(t.significand()) * 10;
        const std::uint64_t near = static_cast<std::uint64_t>(ten_tm / 8);
        for (std::int64_t d = -40; d <= 40; ++d) {
            const std::uint64_t vm = near + static_cast<std::uint64_t>(d);
            if (vm < (std::uint64_t{1} << 63)) continue;
            const real::PositiveExtended v =
                real::PositiveExtended::from_parts(vm, -1);
            const bool exactly = static_cast<Wide>(vm) * 8 <= ten_tm;
            const bool answer = real::tenth_at_most(v, t);
            ASSERT_TRUE(!answer || exactly) << std::hex << t.significand() << " " << vm;
            if (d <= -2) {
                ASSERT_TRUE(answer) << std::hex << t.significand() << " " << vm;
            }
        }
        // A binade below, always; a binade above, never.
        ASSERT_TRUE(real::tenth_at_most(
            real::PositiveExtended::from_parts(~std::uint64_t{0}, -2), t));
        ASSERT_FALSE(real::tenth_at_most(
            real::PositiveExtended::from_parts(std::uint64_t{1} << 63, 0), t));
    }
}

// A bracket that refused every chain would hold nothing: each test counts
// the chains it settled and asks for nearly every random one. The random
// half lies far from where the count of steps changes, and the bracket
// settles it but for the chains too long to bracket; the other half is
// built within a few units of a stop, where it mostly refuses.
TEST_F(ChainBracket, HoldsTheScalingChainsEnd) {
    XorShift random{0x2545F4914F6CDD1Du};
    for (int kind = real::kind_single; kind <= real::kind_float128; ++kind) {
        const real::Extended80 threshold(real::one_tenth -
                                           real::kind_constants[kind].correction);
        int settled = 0;
        for (int i = 0; i < 40000; ++i) {
            const std::uint64_t m = significand(random, i);
            const int exponent = -15 - static_cast<int>(random.next() % 1140);
            const real::PositiveExtended x =
                (i & 1) ? value(m, exponent) : near_stop(random, threshold.value(), true);
            real::ChainBracket bracket;
            if (!real::bracket_scaling(x, threshold, &bracket)) continue;
            ++settled;
            real::PositiveExtended chain = x;
            int steps = 0;
            while (chain.below(threshold)) {
                chain.multiply_by_ten();
                ++steps;
            }
            ASSERT_TRUE(holds(bracket, x, chain, steps));
        }
        // The random half lies within the chains bracketed but for 2%.
        EXPECT_GT(settled, 18000) << "kind " << kind;
    }
}

TEST_F(ChainBracket, HoldsTheDivisionChainsEnd) {
    XorShift random{0x9FB21C651E98DF25u};
    int settled = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t m = significand(random, i);
        const int exponent = 64 + static_cast<int>(random.next() % 1030);
        const real::PositiveExtended x =
            (i & 1) ? value(m, exponent) : near_stop(random, 0x1p64L, false);
        real::ChainBracket bracket;
        if (!real::bracket_division(x, &bracket)) continue;
        ++settled;
        real::PositiveExtended chain = x;
        int steps = 0;
        while (chain.exponent() >= 64) {
            chain.divide_by_ten();
            ++steps;
        }
        ASSERT_TRUE(holds(bracket, x, chain, steps));
    }
    // The random half lies within the chains bracketed but for 3%.
    EXPECT_GT(settled, 90000);
}

// The scientific shortcut forms the first product and its drift ahead,
// for either chain, before it knows which chain the value takes
// (first_scaled): the same bracket, or the same refusal, as each chain's
// own, for values of every exponent of the format, those past the table
// of powers among them, and values near a stop of either chain. The
// double's form, which leaves the power's index as it is, for every
// exponent a double has.
TEST_F(ChainBracket, TheFirstProductFormedAheadGivesEachChainsOwnBracket) {
    XorShift random{0x3C6EF372FE94F82Bu};
    const real::Extended80 threshold(real::one_tenth -
                                       real::kind_constants[real::kind_double].correction);
    auto same = [](bool settled, const real::ChainBracket& a, bool ahead_settled,
                   const real::ChainBracket& b) {
        return settled == ahead_settled &&
               (!settled || (a.steps == b.steps && a.low.value() == b.low.value() &&
                             a.high.value() == b.high.value()));
    };
    int settled_both = 0;
    for (int i = 0; i < 400000; ++i) {
        const std::uint64_t m = significand(random, i);
        real::PositiveExtended x;
        bool double_range = false;
        switch (i % 4) {
            case 0:  // every exponent
                x = value(m, -16382 + static_cast<int>(random.next() % 32766));
                break;
            case 1:  // a double's exponents
                x = value(m, -1074 + static_cast<int>(random.next() % 2098));
                double_range = true;
                break;
            case 2:
                x = near_stop(random, threshold.value(), true);
                break;
            default:
                x = near_stop(random, 0x1p64L, false);
        }
        const int e = x.exponent();
        if (e >= -14 && e < 64) continue;  // neither chain's
        real::ChainBracket own{}, ahead{};
        const bool dividing = e >= 64;
        const bool own_settled = dividing ? real::bracket_division(x, &own)
                                          : real::bracket_scaling(x, threshold, &own);
        const real::FirstScaled first = real::first_scaled<false>(x);
        const bool ahead_settled = dividing ? real::bracket_division(x, first, &ahead)
                                            : real::bracket_scaling(x, threshold, first, &ahead);
        ASSERT_TRUE(same(own_settled, own, ahead_settled, ahead))
            << std::hex << x.significand() << std::dec << " e " << e;
        if (double_range || (e >= -1074 && e <= 1023)) {
            const real::FirstScaled within = real::first_scaled<true>(x);
            const bool within_settled = dividing
                                            ? real::bracket_division(x, within, &ahead)
                                            : real::bracket_scaling(x, threshold, within, &ahead);
            ASSERT_TRUE(same(own_settled, own, within_settled, ahead))
                << std::hex << x.significand() << std::dec << " e " << e << ", within";
        }
        settled_both += own_settled;
    }
    // A bracket that refused every value would compare nothing.
    EXPECT_GT(settled_both, 100000);
}

// Both ends of a scaling bracket rounded and expanded at once, against each
// end alone: the same answer, refusals included, for ends of every
// exponent they take (-4 to -1), brackets up to 2000 units wide, every
// count of digits up to the largest budget, and ends next to 2^64, where
// the sum carries out or rounds up to it. About one end in a thousand lies
// next to a whole count of its last digit, where the expansion refuses.
TEST_F(ProgramControlWord, RoundedDigitsOfBothEndsAreEachEndsAlone) {
    XorShift random{0x510E527FADE682D1u};
    int refused = 0;
    for (int i = 0; i < 2000000; ++i) {
        const int exponent = -1 - static_cast<int>(random.next() % 4);
        const std::uint64_t width = 1 + random.next() % 2000;
        std::uint64_t low = random.next() | real::Extended80::integer_bit;
        if (i % 16 == 0) low = ~std::uint64_t{0} - width - random.next() % 4000;
        if (low > ~std::uint64_t{0} - width) low = ~std::uint64_t{0} - width;
        const real::ChainBracket bracket{0, real::PositiveExtended::from_parts(low, exponent),
                                         real::PositiveExtended::from_parts(low + width, exponent)};
        const auto count = static_cast<std::int32_t>(random.next() % (real::max_budget + 1));
        real::RoundedDigits both{}, low_alone{}, high_alone{};
        const bool told = real::rounded_digits_of_both(bracket, count, &both);
        const bool each = real::rounded_digits_inline(bracket.low, count, &low_alone) &&
                          real::rounded_digits_inline(bracket.high, count, &high_alone) &&
                          low_alone.carry == high_alone.carry &&
                          low_alone.digits == high_alone.digits;
        ASSERT_EQ(told, each) << std::hex << low << " + " << width << " exponent " << std::dec
                              << exponent << " count " << count;
        if (!told) {
            ++refused;
            continue;
        }
        ASSERT_EQ(both.carry, low_alone.carry);
        ASSERT_EQ(both.digits, low_alone.digits);
    }
    EXPECT_GT(refused, 0);
}

// The multiplications by ten up to the first digit, formed at once for a
// value whose significand ends in ten zero bits, against the steps one by
// one: for random doubles of every exponent from -14 to -1, for doubles
// within a few units of the threshold over a power of ten (where the count
// of steps changes), and for values it must leave to the steps (a low bit
// set, an exponent outside its range).
TEST_F(ProgramControlWord, MultiplicationsFormedAtOnceAreTheSteps) {
    XorShift random{0x3C6EF372FE94F82Bu};
    for (int kind = real::kind_single; kind <= real::kind_float128; ++kind) {
        const long double t =
            real::one_tenth - real::kind_constants[kind].correction;
        const real::Extended80 threshold(t);
        std::vector<double> values;
        for (int i = 0; i < 200000; ++i) {
            const int exponent = -14 + static_cast<int>(random.next() % 14);
            values.push_back(std::ldexp(1.0 + static_cast<double>(random.next() >> 12) * 0x1p-52,
                                        exponent));
        }
        for (long double edge = t; edge > 0x1p-14L; edge /= 10) {
            double d = static_cast<double>(edge);
            for (int i = 0; i < 8; ++i) d = std::nextafter(d, 0.0);
            for (int i = 0; i < 16; ++i, d = std::nextafter(d, 1.0)) values.push_back(d);
        }
        values.push_back(0x1p-14);
        values.push_back(std::nextafter(1.0, 0.0));
        for (const double d : values) {
            real::PositiveExtended steps(real::Extended80::from_double(d));
            real::PositiveExtended once = steps;
            int count = 0;
            while (steps.below(threshold)) {
                steps.multiply_by_ten();
                ++count;
            }
            ASSERT_EQ(once.multiply_by_ten_below_exactly(threshold), count) << d << " kind " << kind;
            ASSERT_EQ(once.value(), steps.value()) << d << " kind " << kind;
        }
        // The widest significands it takes, ten zero bits and all ones
        // above them, and one zero bit fewer, which it must not take.
        for (int exponent = -14; exponent < 0; ++exponent) {
            for (const int zeros : {9, 10}) {
                const real::PositiveExtended x{real::Extended80(
                    static_cast<std::uint16_t>(16383 + exponent), ~std::uint64_t{0} << zeros)};
                real::PositiveExtended steps = x, once = x;
                int count = 0;
                while (steps.below(threshold)) {
                    steps.multiply_by_ten();
                    ++count;
                }
                ASSERT_EQ(once.multiply_by_ten_below_exactly(threshold), zeros == 10 ? count : -1)
                    << exponent;
                ASSERT_EQ(once.value(), zeros == 10 ? steps.value() : x.value()) << exponent;
            }
        }
        // Not of its kind: left unchanged.
        for (const long double v : {0x1.0000000000000002p-5L, 0x1.8p-15L, 0x1.8p0L}) {
            real::PositiveExtended x{real::Extended80(v)};
            ASSERT_EQ(x.multiply_by_ten_below_exactly(threshold), -1) << static_cast<double>(v);
            ASSERT_EQ(x.value(), v);
        }
    }
}

// The exact expansion takes over from the step-by-step digits only where
// the two agree: against the plain steps on the unit, for fractions of
// every size and every count of digits.
TEST_F(ProgramControlWord, FractionDigitsMatchThePlainSteps) {
    XorShift random{0xD1B54A32D192ED03u};
    auto next = [&random] { return random.next(); };
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t m = next() | (std::uint64_t{1} << 63);
        if (next() & 1) m &= ~((std::uint64_t{1} << (next() % 64)) - 1) | (std::uint64_t{1} << 63);
        const int e = -1 - static_cast<int>(next() % 70);
        volatile long double x = real::Extended80(static_cast<std::uint16_t>(e + 16383), m).value();
        const int count = 1 + static_cast<int>(next() % 23);
        char fast[24 + 7] = {};  // room for the bytes written past the digits
        real::write_fraction_digits(real::PositiveExtended(x), fast, count);
        const long double threshold = 1.0L - 0x901D7CF73AB0ACCAp-113L;
        long double unit = x;
        for (int d = 0; d < count; ++d) {
            if (unit > threshold) unit = unit - static_cast<long double>(platform::x87::truncate(unit));
            unit = unit * 10;
            ASSERT_EQ(fast[d], '0' + platform::x87::truncate(unit))
                << std::hex << m << std::dec << " e " << e << " digit " << d;
        }
    }
}

// No digits asked (no decimals), whichever way the digits would be formed:
// nothing is written.
TEST_F(ProgramControlWord, NoFractionDigitsWriteNothing) {
    const long double fractions[] = {0.0L, 0.5L, 0.25L, 1e-3L, 0.1L, 0.999L, 0x1p-70L};
    for (const long double x : fractions) {
        char out[16];
        std::memset(out, '#', sizeof out);
        real::write_fraction_digits(real::PositiveExtended(x), out, 0);
        EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << static_cast<double>(x);
    }
}

// Every value below 10^8, against an odometer of ASCII digits.
TEST(DecimalDigits, EightAtOnceForEveryValue) {
    char odometer[9] = "00000000";
    for (std::uint64_t n = 0; n < 100000000u; ++n) {
        const std::uint64_t digits = real::eight_digits(n);
        if (std::memcmp(&digits, odometer, 8) != 0) {
            FAIL() << n << " gives " << std::string(reinterpret_cast<const char*>(&digits), 8);
        }
        for (int i = 7; i >= 0 && ++odometer[i] > '9'; --i) odometer[i] = '0';
    }
}

// Every value below 10^8 in each half, the other half counting down, against
// odometers of ASCII digits: exactly sixteen bytes.
TEST(DecimalDigits, SixteenAtOnceForEveryValueOfEachHalf) {
    if (!platform::sse2::has_sixteen_digits) GTEST_SKIP() << "no 128-bit registers on this target";
    char up[9] = "00000000";
    char down[9] = "99999999";
    for (std::uint32_t n = 0; n < 100000000u; ++n) {
        char out[17];
        out[16] = '#';
        platform::sse2::sixteen_digits(n, 99999999u - n, out);
        if (std::memcmp(out, up, 8) != 0 || std::memcmp(out + 8, down, 8) != 0 || out[16] != '#') {
            FAIL() << n << " gives " << std::string(out, 17);
        }
        for (int i = 7; i >= 0 && ++up[i] > '9'; --i) up[i] = '0';
        for (int i = 7; i >= 0 && --down[i] < '0'; --i) down[i] = '9';
    }
}

// Around every power of two and of ten, where a length from the count of
// bits would go wrong first.
TEST(DecimalDigits, LengthOfEveryMagnitude) {
    std::vector<std::uint64_t> values = {1, 9, 10, ~std::uint64_t{0}};
    std::uint64_t power = 1;
    for (int i = 0; i < 64; ++i) {
        for (std::uint64_t d = 0; d < 3; ++d) {
            values.push_back((std::uint64_t{1} << i) + d);
            values.push_back((std::uint64_t{1} << i) - 1 - d);
            values.push_back(power + d);
            values.push_back(power - 1 - d);
        }
        if (i < 19) power *= 10;
    }
    for (const std::uint64_t v : values) {
        if (v == 0) continue;
        EXPECT_EQ(real::decimal_length(v), static_cast<int>(std::to_string(v).size())) << v;
    }
}

// Every count of digits, at the edges of each block of eight and at random:
// exactly the digits, nothing before them, at most seven bytes after.
TEST(DecimalDigits, WritesExactlyTheCountOfDigits) {
    XorShift random{0x9E3779B97F4A7C15u};
    std::uint64_t power = 1;
    for (int count = 1; count <= 20; ++count) {
        // 10^count while it fits; 20 digits hold every value.
        if (count < 20) power *= 10;
        const std::uint64_t largest = count < 20 ? power - 1 : ~std::uint64_t{0};
        std::vector<std::uint64_t> values = {0, 1, largest, power / 10, power / 10 - 1,
                                             99999999, 100000000, 12345678901234567890u};
        for (int i = 0; i < 20000; ++i) values.push_back(random.next());
        if (count < 20) {
            for (std::uint64_t& v : values) v %= power;
        }
        for (const std::uint64_t v : values) {
            char buffer[8 + 20 + 7 + 8];
            std::memset(buffer, '#', sizeof buffer);
            real::write_decimal(v, buffer + 8, count);
            char expected[21];
            std::snprintf(expected, sizeof expected, "%0*llu", count, static_cast<unsigned long long>(v));
            ASSERT_EQ(std::string(buffer, 8), std::string(8, '#')) << v << " count " << count;
            ASSERT_EQ(std::string(buffer + 8, static_cast<std::size_t>(count)), expected)
                << v << " count " << count;
            const char* after = buffer + 8 + count + 7;
            ASSERT_EQ(std::string(after, static_cast<std::size_t>(buffer + sizeof buffer - after)),
                      std::string(static_cast<std::size_t>(buffer + sizeof buffer - after), '#'))
                << v << " count " << count;
        }
    }
}

// The split by a power of ten from a reciprocal, against the division
// instruction: at the multiples of the power, where the reciprocal's
// quotient falls one short first, at the top of the range and at random.
TEST(DecimalDigits, SplitByAPowerOfTenIsTheDivisions) {
    XorShift random{0xBF58476D1CE4E5B9u};
    for (int k = 1; k < 20; ++k) {
        const std::uint64_t power = real::powers_of_ten[k];
        std::vector<std::uint64_t> values = {0, 1, power - 1, power, power + 1, ~std::uint64_t{0}};
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t n = random.next();
            const std::uint64_t multiple = n - n % power;
            values.insert(values.end(), {n, multiple, multiple - 1, multiple + power / 2,
                                         multiple + power / 2 - 1});
        }
        for (const std::uint64_t n : values) {
            const real::DecimalSplit split = real::split_decimal(n, k);
            ASSERT_EQ(split.quotient, n / power) << n << " k " << k;
            ASSERT_EQ(split.remainder, n % power) << n << " k " << k;
        }
    }
}

}  // namespace

namespace {

// The 32-bit targets' wide product, held against the 128-bit type, at the
// carries between the halves and at random.
TEST(WideProduct, HalvesGiveTheFullProduct) {
    XorShift random{0xD1B54A32D192ED03u};
    const std::uint64_t edges[] = {0, 1, 0xFFFFFFFFu, 0x100000000u, ~std::uint64_t{0},
                                   0xFFFFFFFF00000000u, 0x80000000FFFFFFFFu,
                                   0xCCCCCCCCCCCCCCCDu};
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t a = i < 64 ? edges[i % 8] : random.next();
        const std::uint64_t b = i < 64 ? edges[i / 8] : random.next();
        const unsigned __int128 wide = static_cast<unsigned __int128>(a) * b;
        const real::WideProduct p = real::multiply_wide_by_halves(a, b);
        ASSERT_EQ(p.high, static_cast<std::uint64_t>(wide >> 64)) << std::hex << a << " " << b;
        ASSERT_EQ(p.low, static_cast<std::uint64_t>(wide)) << std::hex << a << " " << b;
    }
}

}  // namespace
