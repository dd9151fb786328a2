// The real-number text form exactly as its steps read, with no regard for
// cost: every operation on the x87 unit in the stated order. The run-time's
// own format_real computes the same bytes faster; tests and the fuzz target
// hold the two against each other.
#include "reference_format_real.h"

#include "textio/real_kind_constants.h"

namespace reference {
namespace {

using textio::CountedString;
using textio::Extended80;
using textio::integer_part;
using textio::truncate_to_integer;
using textio::no_width;
using textio::kind_single;
using textio::kind_float128;
using textio::kind_double;

using textio::internal::KindConstants;
using textio::internal::kind_constants;
using textio::internal::one_tenth;


constexpr int ring_size = 18;
constexpr int zeros_length = 40;
constexpr int max_text = 255;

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
        for (int i = length_; i >= position; --i) text_[i + count] = text_[i];
        for (int i = 0; i < count; ++i) text_[position + i] = c;
        length_ += count;
    }

    void erase(int position) {
        for (int i = position; i < length_; ++i) text_[i] = text_[i + 1];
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
    char text_[max_text + 2] = {};
    int length_ = 0;
};

// The integer digits of x, from a ring of its successive quotients by 10.
void get_int_part(Conversion& c, long double x, long double one_minus, long double five_minus) {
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
        const long double five_minus = 5.0L - k.correction;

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

        get_int_part(c, x, one_minus, five_minus);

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

}  // namespace reference
