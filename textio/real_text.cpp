// The real-number digit generator. Every step below is part of the
// contract: a different order of operations or working precision changes
// the last digits of some values.
//
// Worked example, 5.0 as a double with no width and decimals -1:
//   budget 16 digits; text " 0", last 2
//   integer digits: quotients 5.0 -> "5" (text " 05", 15 digits left)
//   rounding: half = 0.5e-15; x = 0 < half; 15 digits of 0
//   text " 05000000000000000"; the leading "0" is dropped
//   scientific: " 5.000000000000000" + "E" + "+" + "000"
#include "textio/real_text.h"

#include <cstring>

#include "platform/x87_x86_64.h"
#include "textio/extended80.h"
#include "textio/positive_extended.h"
#include "textio/real_kind_constants.h"

namespace textio {
namespace {

using internal::kind_constants;
using internal::KindConstants;
using internal::one_tenth;


// 10^k by k multiplications, and 0.5 / 10^k, for every digit count the
// rounding step can meet (the largest budget is 23). The compiler evaluates
// them in the same 80-bit arithmetic, rounded to nearest, that the unit
// would use at run time; up to 10^27 every product is exact anyway.
constexpr int max_budget = 23;

struct RoundingTable {
    long double half[max_budget + 1];
};

constexpr RoundingTable make_rounding_table() {
    RoundingTable t = {};
    long double power = 1;
    for (int k = 0; k <= max_budget; ++k) {
        t.half[k] = 0.5L / power;
        power = power * 10;
    }
    return t;
}

constexpr RoundingTable rounding_table = make_rounding_table();

constexpr int ring_size = 18;
constexpr int zeros_length = 40;
constexpr int max_text = 255;

// trunc(x) for the values the digit loops meet, below 20 in magnitude: one
// truncating store, where the general path takes the 80-bit value apart in
// memory. The same integer either way.
inline std::int64_t small_trunc(long double x) {
    if (!(x > -20.0L && x < 20.0L)) return truncate_to_integer(x);
    return platform::x87::truncate(x);
}

// The text under construction, positions counted from 1: position 1 is the
// sign place, position 2 the carry place, digits from position 3 on.
class Conversion {
public:
    Conversion() {
        text_[1] = ' ';
        text_[2] = '0';
        length_ = 2;
    }

    int last = 2;
    std::int32_t exponent = 0;
    std::int32_t digits_left = 0;

    char at(int position) const { return text_[position]; }
    int length() const { return length_; }
    void set(int position, char c) { text_[position] = c; }
    void set_length(int length) { length_ = length; }

    // Adds one to the digit at `position`, carrying to the left.
    void round_str(int position) {
        for (;;) {
            text_[position] = static_cast<char>(text_[position] + 1);
            if (text_[position] <= '9') return;
            text_[position] = '0';
            --position;
        }
    }

    void put_digit(std::int64_t digit) {
        ++last;
        text_[last] = static_cast<char>('0' + digit);
        if (text_[last] > '9') {
            text_[last] = static_cast<char>(text_[last] - 10);
            round_str(last - 1);
        }
    }

    void insert(int position, char c, int count) {
        std::memmove(text_ + position + count, text_ + position,
                     static_cast<std::size_t>(length_ - position + 1));
        std::memset(text_ + position, c, static_cast<std::size_t>(count));
        length_ += count;
    }

    void erase(int position) {
        std::memmove(text_ + position, text_ + position + 1,
                     static_cast<std::size_t>(length_ - position));
        --length_;
    }

    void append(char c) { text_[++length_] = c; }

    int find(char c) const {
        for (int i = 1; i <= length_; ++i) {
            if (text_[i] == c) return i;
        }
        return 0;
    }

    CountedString result() const {
        CountedString out;
        const int n = length_ < max_text ? length_ : max_text;
        for (int i = 0; i < n; ++i) out.bytes[i] = text_[i + 1];
        out.length = static_cast<std::uint8_t>(n);
        return out;
    }

private:
    // The longest text: 40 zeros, point, sign and the 25-digit budget before
    // the cut, or padding to 255. One spare place at each end.
    char text_[max_text + 2];  // positions past length_ are never read
    int length_ = 0;
};

// The integer digits of x, from a ring of its successive quotients by 10.
// The quotients are formed by the exact integer emulation of the unit's
// division; the digit of a quotient q is trunc(q - prev), where prev, ten
// times the integer part of the next quotient, is an integer within one of
// q, so that the subtraction is exact and the digit is int(q) - prev, or 0
// when q lies just below prev.
void get_int_part(Conversion& c, long double x, const Extended80& one_minus) {
    using internal::PositiveExtended;
    PositiveExtended q(x);
    PositiveExtended quotients[ring_size + 1] = {q, q, q, q, q, q, q, q, q, q,
                                                 q, q, q, q, q, q, q, q, q};
    int n = 0;
    int p = 0;
    bool wrapped = false;
    while (q.above(one_minus)) {
        ++p;
        ++n;
        if (p > ring_size) {
            p = 1;
            wrapped = true;
        }
        quotients[p] = q;
        q.divide_by_ten();
    }
    if (n == 0) return;

    // Every quotient that the digits come from is below 10^18.
    auto digit = [&quotients](int at, std::uint64_t prev) -> std::int64_t {
        const std::uint64_t whole = quotients[at].integer_part();
        return whole >= prev ? static_cast<std::int64_t>(whole - prev) : 0;
    };

    int stop = p + 1;
    if (stop == ring_size + 1) stop = 1;
    std::uint64_t prev = 0;
    c.exponent = n - 1;
    for (;;) {
        if (c.digits_left > 0) {
            const std::int64_t d = digit(p, prev);
            --c.digits_left;
            c.put_digit(d);
        }
        prev = quotients[p].integer_part() * 10;
        --p;
        if (p == 0) p = ring_size;
        if ((wrapped && p == stop) || (!wrapped && p == ring_size) || c.digits_left == 0) break;
    }
    if (!wrapped && p == ring_size) return;

    // More integer digits than the budget: the next one rounds half up
    // (d > 5 - correction, for an integer d, is d >= 5).
    c.digits_left = -1;
    if (digit(p, prev) >= 5) c.round_str(c.last);
}

void append_exponent(Conversion& c, std::int32_t exp_len) {
    const std::int32_t e = c.exponent < 0 ? -c.exponent : c.exponent;
    char digits[12];
    int count = 0;
    std::int32_t rest = e;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    c.append('E');
    c.append(c.exponent < 0 ? '-' : '+');
    for (int i = count; i < exp_len - 2; ++i) c.append('0');
    while (count > 0) c.append(digits[--count]);
}

void fixed_form(Conversion& c, bool negative, std::int32_t decimals) {
    int dot;
    if (!negative) {
        c.erase(1);
        dot = 2;
    } else {
        dot = 3;
    }
    if (c.exponent >= 0) {
        if (c.length() < dot + c.exponent + decimals - 1) {
            while (c.length() < dot + c.exponent + decimals) c.append('0');
        }
        c.insert(dot + c.exponent, '.', 1);
    } else {
        const int zeros = -c.exponent < zeros_length ? -c.exponent : zeros_length;
        c.insert(dot - 1, '0', zeros);
        c.insert(dot, '.', 1);
    }
    const int point = c.find('.');
    c.set_length(decimals > 0 ? point + decimals : point - 1);
}

}  // namespace

CountedString format_real(long double value, std::int32_t width, std::int32_t decimals,
                          std::int32_t kind) {
    // Kinds other than 0 to 5 are never passed; they are read as doubles.
    if (kind < kind_single || kind > kind_float128) kind = kind_double;
    const KindConstants& k = kind_constants[kind];
    if (width == no_width) width = k.max_len;

    Conversion c;
    const Extended80 bits = Extended80(value).canonical();
    const bool negative = bits.negative();

    if (bits.is_special()) {
        const CountedString special = bits.is_infinity() ? (negative ? CountedString("-Inf")
                                                                     : CountedString("+Inf"))
                                                         : CountedString("Nan");
        c.set_length(0);
        for (int i = 0; i < special.length; ++i) c.append(special.bytes[i]);
    } else {
        const long double one_minus = 1.0L - k.correction;
        const long double tenth_minus = one_tenth - k.correction;

        // The magnitude; a negative zero becomes positive, its sign stays.
        long double x = Extended80(static_cast<std::uint16_t>(bits.sign_exponent() &
                                                              Extended80::exponent_mask),
                                   bits.significand())
                            .value();
        c.digits_left = k.max_len - k.exp_len - 2;
        if (decimals > c.digits_left) decimals = c.digits_left;
        if (decimals < 0) {
            if (width >= 0 && width < k.min_len) width = k.min_len;
            if (width > 0 && width < k.max_len) c.digits_left = width - k.exp_len - 2;
        }

        const Extended80 threshold(one_minus);
        get_int_part(c, x, threshold);

        if (x > one_minus) x = x - integer_part(x);
        if (decimals >= 0 && c.digits_left > decimals) c.digits_left = decimals;

        // Small values: scale up to the first significant digit.
        if (c.last == 2 && x != 0) {
            while (x < tenth_minus) {
                x = x * 10;
                --c.exponent;
                if (decimals >= 0) --c.digits_left;
            }
            --c.exponent;
        }

        if (c.digits_left >= 0) {
            const long double half = rounding_table.half[c.digits_left];
            if (x >= half) x = x + half;
            if (small_trunc(x) == 1) {
                c.round_str(c.last);
                x = x - 1;
            }
            // "frac(x) when x > 1 - correction" is frac(x) for every x:
            // below one it changes nothing.
            internal::PositiveExtended digits(x);
            for (std::int32_t i = 0; i < c.digits_left; ++i) {
                digits.drop_integer_part();
                digits.multiply_by_ten();
                c.put_digit(static_cast<std::int64_t>(digits.integer_part()));
            }
        }
        c.set_length(c.last);

        if (c.at(2) == '0') {
            c.erase(2);
        } else {
            ++c.exponent;
        }
        if (negative) c.set(1, '-');

        if (decimals < 0 || c.exponent > 35) {
            c.insert(3, '.', 1);
            append_exponent(c, k.exp_len);
        } else {
            fixed_form(c, negative, decimals);
        }
    }

    if (c.length() < width) {
        const int target = width < max_text ? width : max_text;
        c.insert(1, ' ', target - c.length());
    }
    return c.result();
}

void write_real(TextStream& stream, long double value, std::int32_t width, std::int32_t decimals,
                std::int32_t kind) {
    if (io_result != 0) return;
    const CountedString text = format_real(value, width, decimals, kind);
    write_text(stream, text, width);
}

}  // namespace textio
