// The real-number text form exactly as its steps read, with no regard for
// cost: every operation of the digit generator on the x87 unit, in the
// stated order. The run-time's own format_real computes the same digits
// faster; tests and the fuzz target hold the two against each other. The
// layout of the text around the digits is shared, so what is compared is
// the digit generation. The kinds' constants are not: they are written
// down here again from their definitions, and the tolerances and one tenth
// are computed on the unit, so that a wrong bit in the run-time's own
// tables shows as a difference.
#include "reference_format_real.h"

#include "textio/real/real_text_layout.h"

namespace reference {
namespace {

using textio::CountedString;
using textio::Extended80;
using textio::internal::RealText;

// The default width, the least width of the scientific form, the room of
// the exponent part, and the power of ten of the tolerance: 10^-power.
struct Kind {
    std::int32_t max_len;
    std::int32_t min_len;
    std::int32_t exp_len;
    int power;
};

constexpr Kind kinds[] = {
    {16, 8, 4, 9},    // single
    {23, 9, 5, 15},   // double
    {25, 10, 6, 16},  // extended
    {23, 10, 6, 14},  // int64
    {25, 10, 0, 16},  // fixed4
    {25, 10, 6, 16},  // float128
};

// 10^-power as the nearest extended value: 10^power is exact in the
// extended format up to 10^19, and one division rounds it once. The
// thresholds 1 - c, 0.1 - c and 5 - c come out the same with it as with
// the exact constants a few units below it.
long double tolerance(int power) {
    volatile long double ten_to_the_power = 1;
    for (int i = 0; i < power; ++i) ten_to_the_power = ten_to_the_power * 10;
    return 1.0L / ten_to_the_power;
}

long double nearest_tenth() {
    volatile long double ten = 10;
    return 1.0L / ten;
}

constexpr int ring_size = 18;

// The integer part of a finite value, toward zero; exact, whatever the
// rounding mode. Works on the bits: the fraction bits below the binary point
// are cleared.
inline long double integer_part(long double value) {
    const Extended80 bits(value);
    const int e = bits.unbiased_exponent();
    if (bits.biased_exponent() == 0 || e < 0) {
        const auto sign = static_cast<std::uint16_t>(bits.sign_exponent() & Extended80::sign_mask);
        return Extended80(sign, 0).value();
    }
    if (e >= 63) return value;
    const std::uint64_t kept = bits.significand() & ~((std::uint64_t{1} << (63 - e)) - 1);
    return Extended80(bits.sign_exponent(), kept).value();
}

// A finite value of magnitude below 2^63 toward zero, as an integer.
inline std::int64_t truncate_to_integer(long double value) {
    const Extended80 bits(value);
    const int e = bits.unbiased_exponent();
    if (bits.biased_exponent() == 0 || e < 0) return 0;
    const auto magnitude = static_cast<std::int64_t>(bits.significand() >> (63 - e));
    return bits.negative() ? -magnitude : magnitude;
}

// The integer digits of x, from a ring of its successive quotients by 10.
void get_int_part(RealText& c, long double x, long double one_minus, long double five_minus) {
    long double quotients[ring_size + 1];
    int n = 0;
    int p = 0;
    bool wrapped = false;
    while (x > one_minus) {
        ++p;
        ++n;
        if (p > ring_size) {
            p = 1;
            wrapped = true;
        }
        quotients[p] = x;
        x = x / 10;
    }
    if (n == 0) return;

    int stop = p + 1;
    if (stop == ring_size + 1) stop = 1;
    long double prev = 0;
    c.exponent = n - 1;
    for (;;) {
        if (c.digits_left > 0) {
            const std::int64_t d = truncate_to_integer(quotients[p] - prev);
            --c.digits_left;
            c.put_digit(d);
        }
        prev = integer_part(quotients[p]) * 10;
        --p;
        if (p == 0) p = ring_size;
        if ((wrapped && p == stop) || (!wrapped && p == ring_size) || c.digits_left == 0) break;
    }
    if (!wrapped && p == ring_size) return;

    // More integer digits than the budget: the next one rounds half up.
    c.digits_left = -1;
    const std::int64_t d = truncate_to_integer(quotients[p] - prev);
    if (static_cast<long double>(d) > five_minus) c.round_str(c.last);
}

}  // namespace

CountedString format_real(long double value, std::int32_t width, std::int32_t decimals,
                          std::int32_t kind) {
    // Kinds other than 0 to 5 are read as doubles.
    const Kind& k = kinds[kind >= 0 && kind <= 5 ? kind : 1];
    if (width == textio::no_width) width = k.max_len;
    CountedString text;
    RealText c(text);
    const Extended80 bits = Extended80(value).canonical();
    const bool negative = bits.negative();
    if (bits.is_special()) {
        textio::internal::special_text(c, bits.is_infinity(), negative);
        textio::internal::pad(c, width);
        return text;
    }
    c.digits_left = k.max_len - k.exp_len - 2;
    if (decimals > c.digits_left) decimals = c.digits_left;
    if (decimals < 0) {
        if (width >= 0 && width < k.min_len) width = k.min_len;
        if (width > 0 && width < k.max_len) c.digits_left = width - k.exp_len - 2;
    }

    const long double correction = tolerance(k.power);
    const long double one_minus = 1.0L - correction;
    const long double tenth_minus = nearest_tenth() - correction;
    const long double five_minus = 5.0L - correction;
    long double x = Extended80(static_cast<std::uint16_t>(bits.sign_exponent() &
                                                          Extended80::exponent_mask),
                               bits.significand())
                        .value();

    get_int_part(c, x, one_minus, five_minus);

    if (x > one_minus) x = x - integer_part(x);
    if (decimals >= 0 && c.digits_left > decimals) c.digits_left = decimals;

    if (c.last == 2 && x != 0) {
        while (x < tenth_minus) {
            x = x * 10;
            --c.exponent;
            if (decimals >= 0) --c.digits_left;
        }
        --c.exponent;
    }

    if (c.digits_left >= 0) {
        long double power = 1;
        for (std::int32_t i = 0; i < c.digits_left; ++i) power = power * 10;
        const long double half = 0.5L / power;
        if (x >= half) x = x + half;
        if (integer_part(x) == 1) {
            c.round_str(c.last);
            x = x - integer_part(x);
        }
        for (std::int32_t i = 0; i < c.digits_left; ++i) {
            if (x > one_minus) x = x - integer_part(x);
            x = x * 10;
            c.put_digit(truncate_to_integer(x));
        }
    }
    textio::internal::lay_out(c, negative, decimals, k.exp_len);
    textio::internal::pad(c, width);
    return text;
}

}  // namespace reference
