// The real-number text form exactly as its steps read, with no regard for
// cost: every operation of the digit generator on the x87 unit, in the
// stated order, and the text around the digits laid out as plainly as the
// steps say it, in a string of its own. The run-time's own format_real
// computes the same text faster; tests and the fuzz target hold the two
// against each other. Nothing is shared with it but the value's encoding
// (Extended80): the kinds' constants are written down here again from
// their definitions, the tolerances and one tenth are computed on the
// unit, and the layout is this file's, so that a wrong bit in the
// run-time's own tables or a wrong step of its layout shows as a
// difference.
#include "reference_format_real.h"

#include <algorithm>
#include <string>

namespace real = textio::real;

namespace reference {
namespace {

using platform::CountedString;
using real::Extended80;

// The text under construction, positions counted from 1: position 1 is the
// sign place, position 2 the carry place, digits from position 3 on. Its
// length is always `last` until the layout starts.
struct RealText {
    std::string text = " 0";
    int last = 2;
    std::int32_t exponent = 0;
    std::int32_t digits_left = 0;

    char& at(int position) { return text[static_cast<std::size_t>(position - 1)]; }

    // Adds one to the digit at `position`, carrying to the left.
    void round_str(int position) {
        for (;;) {
            char& digit = at(position);
            ++digit;
            if (digit <= '9') return;
            digit = '0';
            --position;
        }
    }

    void put_digit(std::int64_t d) {
        ++last;
        text.push_back(static_cast<char>('0' + d));
        if (at(last) > '9') {
            at(last) = static_cast<char>(at(last) - 10);
            round_str(last - 1);
        }
    }
};

// Blanks in front up to `width`, never beyond 255 in all; then the text as
// a counted string.
CountedString padded(std::string text, std::int32_t width) {
    if (static_cast<std::int32_t>(text.size()) < width) {
        const std::size_t target = static_cast<std::size_t>(std::min(width, 255));
        text.insert(0, target - text.size(), ' ');
    }
    CountedString out;
    out.length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
    std::copy_n(text.begin(), out.length, out.bytes);
    return out;
}

// Steps 10 to 13: the length, the leading place and the sign, then the
// scientific or the fixed form.
std::string laid_out(RealText& c, bool negative, std::int32_t decimals, std::int32_t exp_len) {
    std::string& t = c.text;
    t.resize(static_cast<std::size_t>(c.last));
    if (t[1] == '0') {
        t.erase(1, 1);
    } else {
        ++c.exponent;
    }
    if (negative) t[0] = '-';
    if (decimals < 0 || c.exponent > 35) {
        t.insert(2, ".");
        std::string e = std::to_string(c.exponent < 0 ? -static_cast<long>(c.exponent)
                                                      : static_cast<long>(c.exponent));
        while (static_cast<std::int32_t>(e.size()) < exp_len - 2) e.insert(0, "0");
        return t + "E" + (c.exponent < 0 ? "-" : "+") + e;
    }
    int dot = 3;
    if (!negative) {
        t.erase(0, 1);
        dot = 2;
    }
    // Positions are counted from 1: inserting at position P puts the new
    // characters before the one that was at P.
    if (c.exponent >= 0) {
        const auto wanted = static_cast<std::size_t>(dot + c.exponent + decimals);
        if (t.size() < wanted - 1) t.resize(wanted, '0');
        t.insert(static_cast<std::size_t>(dot + c.exponent - 1), ".");
    } else {
        const int zeros = std::min(-c.exponent, 40);
        t.insert(static_cast<std::size_t>(dot - 2), static_cast<std::size_t>(zeros), '0');
        t.insert(static_cast<std::size_t>(dot - 1), ".");
    }
    const std::size_t point = t.find('.') + 1;
    const std::size_t cut = decimals > 0 ? point + static_cast<std::size_t>(decimals) : point - 1;
    if (t.size() > cut) t.resize(cut);
    return t;
}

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
    if (width == real::no_width) width = k.max_len;
    RealText c;
    const Extended80 bits = Extended80(value).canonical();
    const bool negative = bits.negative();
    if (bits.is_special()) {
        return padded(!bits.is_infinity() ? "Nan" : negative ? "-Inf" : "+Inf", width);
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
    return padded(laid_out(c, negative, decimals, k.exp_len), width);
}

}  // namespace reference
