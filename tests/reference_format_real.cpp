// The real-number text form exactly as its steps read, with no regard for
// cost: every operation of the digit generator on the x87 unit, in the
// stated order. The run-time's own format_real computes the same digits
// faster; tests and the fuzz target hold the two against each other. The
// layout of the text around the digits is shared, so what is compared is
// the digit generation.
#include "reference_format_real.h"

#include "textio/real_kind_constants.h"
#include "textio/real_text_layout.h"

namespace reference {
namespace {

using textio::CountedString;
using textio::Extended80;
using textio::internal::one_tenth;
using textio::internal::RealText;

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
    const textio::internal::Request request = textio::internal::make_request(width, decimals, kind);
    const textio::internal::KindConstants& k = *request.k;
    CountedString text;
    RealText c(text);
    const Extended80 bits = Extended80(value).canonical();
    const bool negative = bits.negative();
    if (bits.is_special()) {
        textio::internal::special_text(c, bits.is_infinity(), negative);
        textio::internal::pad(c, request.width_for_special);
        return text;
    }
    decimals = request.decimals;
    c.digits_left = request.budget;

    const long double one_minus = 1.0L - k.correction;
    const long double tenth_minus = one_tenth - k.correction;
    const long double five_minus = 5.0L - k.correction;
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
    textio::internal::pad(c, request.width);
    return text;
}

}  // namespace reference
