// The text of the real-number text form around its digits: the record of
// positions that the digit generator writes into (position 1 the sign
// place, position 2 the carry place, digits from 3 on) and the steps that
// turn the written digits into the scientific or fixed form and pad it.
// The engine's own: format_real alone lays its text out with it. The plain
// transcription of the steps that the tests hold it against has a layout
// of its own, so that a wrong step here shows as a difference.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/counted_string.h"
#include "textio/real/decimal_digits.h"
#include "textio/real/real_kind_constants.h"

namespace textio::real {

inline constexpr int zeros_length = 40;
inline constexpr int max_text = 255;

// The text under construction, written straight into the caller's counted
// string, positions counted from 1: position 1 is the sign place, position
// 2 the carry place, digits from position 3 on.
class RealText {
public:
    explicit RealText(platform::CountedString& out) : bytes_(out.bytes), out_(out) {
        slot(1) = ' ';
        slot(2) = '0';
        length_ = 2;
    }

    int last = 2;
    std::int32_t exponent = 0;
    std::int32_t digits_left = 0;

    char at(int position) const { return bytes_[position - 1]; }
    int length() const { return length_; }
    void set(int position, char c) { slot(position) = c; }
    void set_length(int length) { length_ = length; }

    // Adds one to the digit at `position`, carrying to the left.
    void round_str(int position) {
        for (;;) {
            char& digit = slot(position);
            digit = static_cast<char>(digit + 1);
            if (digit <= '9') return;
            digit = '0';
            --position;
        }
    }

    void put_digit(std::int64_t digit) {
        ++last;
        char& place = slot(last);
        place = static_cast<char>('0' + digit);
        if (place > '9') {
            place = static_cast<char>(place - 10);
            round_str(last - 1);
        }
    }

    // The next `count` digit places, for digits known to be 0 to 9 (so
    // that no carry can arise); `last` moves past them. The places after
    // them are free until the layout writes there, so a writer may store a
    // few bytes past the digits.
    char* reserve_digits(int count) {
        char* places = &slot(last + 1);
        last += count;
        return places;
    }

    void insert(int position, char c, int count) {
        std::memmove(&slot(position + count), &slot(position),
                     static_cast<std::size_t>(length_ - position + 1));
        std::memset(&slot(position), c, static_cast<std::size_t>(count));
        length_ += count;
    }

    void erase(int position) {
        std::memmove(&slot(position), &slot(position + 1),
                     static_cast<std::size_t>(length_ - position));
        --length_;
    }

    void append(char c) { slot(++length_) = c; }

    // The end of the text, for up to 8 characters written in place.
    char* end() { return &slot(length_ + 1); }
    void grow(int count) { length_ += count; }

    // Sets the counted string's length; the text is already in it.
    void finish() {
        out_.length = static_cast<std::uint8_t>(length_ < max_text ? length_ : max_text);
    }

private:
    char& slot(int position) { return bytes_[position - 1]; }

    char* bytes_;
    platform::CountedString& out_;
    int length_ = 0;
};

namespace layout {

// "E", the sign, and the exponent's digits with zeros in front up to
// exp_len - 2 of them, in one store. Every exponent has at most four digits
// (an extended value's lie within 4951 of zero) and every kind asks for at
// most four: the whole tail is six bytes.
constexpr bool exponent_fields_fit_four_digits() {
    for (const KindConstants& k : kind_constants) {
        if (k.exp_len - 2 > 4) return false;
    }
    return true;
}
static_assert(exponent_fields_fit_four_digits());

struct ExponentTail {
    std::uint64_t bytes;  // the first in the lowest byte
    int length;
};

constexpr ExponentTail exponent_tail(std::int32_t exponent, std::int32_t exp_len) {
    const std::uint32_t e = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    const int count = 1 + static_cast<int>(e >= 10) + static_cast<int>(e >= 100) +
                      static_cast<int>(e >= 1000);
    const int shown = count > exp_len - 2 ? count : exp_len - 2;
    // The last `shown` of the four digits, the first of them in the lowest byte.
    const std::uint64_t digits = four_digits(e) >> (8 * (4 - shown));
    return {static_cast<std::uint64_t>('E') |
                static_cast<std::uint64_t>(exponent < 0 ? '-' : '+') << 8 | digits << 16,
            2 + shown};
}

// The three digits of each exponent from 0 to 324, the first in the lowest
// byte: a double's scientific text shows three (exp_len 5), and every
// exponent it shows lies within 324 of zero. One load then stands for the
// count of digits and their two pairs.
struct ThreeDigitExponents {
    static constexpr std::uint32_t count = 325;
    std::uint32_t of[count];
};

constexpr ThreeDigitExponents make_three_digit_exponents() {
    ThreeDigitExponents t{};
    for (std::uint32_t e = 0; e < ThreeDigitExponents::count; ++e) {
        t.of[e] = ('0' + e / 100) | ('0' + e / 10 % 10) << 8 | ('0' + e % 10) << 16;
    }
    return t;
}

inline constexpr ThreeDigitExponents three_digit_exponents = make_three_digit_exponents();

// exponent_tail, from the table where it holds the exponent.
constexpr ExponentTail exponent_tail_by_table(std::int32_t exponent, std::int32_t exp_len) {
    const std::uint32_t e = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    if (exp_len != 5 || e >= ThreeDigitExponents::count) return exponent_tail(exponent, exp_len);
    return {static_cast<std::uint64_t>('E') |
                static_cast<std::uint64_t>(exponent < 0 ? '-' : '+') << 8 |
                static_cast<std::uint64_t>(three_digit_exponents.of[e]) << 16,
            5};
}

constexpr bool exponent_table_holds() {
    for (std::int32_t exponent = -330; exponent <= 330; ++exponent) {
        const ExponentTail by_table = exponent_tail_by_table(exponent, 5);
        const ExponentTail own = exponent_tail(exponent, 5);
        if (by_table.bytes != own.bytes || by_table.length != own.length) return false;
    }
    return true;
}
static_assert(exponent_table_holds());

inline void append_exponent(RealText& c, std::int32_t exp_len) {
    const ExponentTail tail = exponent_tail(c.exponent, exp_len);
    std::memcpy(c.end(), &tail.bytes, sizeof tail.bytes);
    c.grow(tail.length);
}

// Out of line, as special_text: the scientific form of every run stays
// small.
[[gnu::noinline]] inline void fixed_form(RealText& c, bool negative, std::int32_t decimals) {
    int dot;
    if (!negative) {
        c.erase(1);
        dot = 2;
    } else {
        dot = 3;
    }
    int point;
    if (c.exponent >= 0) {
        if (c.length() < dot + c.exponent + decimals - 1) {
            while (c.length() < dot + c.exponent + decimals) c.append('0');
        }
        point = dot + c.exponent;
    } else {
        const int zeros = -c.exponent < zeros_length ? -c.exponent : zeros_length;
        c.insert(dot - 1, '0', zeros);
        point = dot;
    }
    c.insert(point, '.', 1);
    c.set_length(decimals > 0 ? point + decimals : point - 1);
}

}  // namespace layout

// The conversion's steps 1, 3 and 4: the kind's constants, and the width,
// decimals and digit budget as the conversion uses them.
// `width_for_special` is the width after step 1 only, which the texts of
// step 2 are padded to.
struct Request {
    const KindConstants* k;
    std::int32_t width;
    std::int32_t width_for_special;
    std::int32_t decimals;
    std::int32_t budget;
    std::int32_t kind;  // the kind whose constants `k` holds
};

inline Request make_request(std::int32_t width, std::int32_t decimals, std::int32_t kind) {
    // Kinds other than 0 to 5 are never passed; they are read as doubles.
    if (kind < kind_single || kind > kind_float128) kind = kind_double;
    const KindConstants& k = kind_constants[kind];
    const std::int32_t budget = k.max_len - k.exp_len - 2;
    if (decimals > budget) decimals = budget;
    // No width is the kind's longest, which leaves the budget as it is.
    if (width == no_width) return {&k, k.max_len, k.max_len, decimals, budget, kind};
    Request r = {&k, width, width, decimals, budget, kind};
    if (r.decimals < 0) {
        if (r.width >= 0 && r.width < k.min_len) r.width = k.min_len;
        if (r.width > 0 && r.width < k.max_len) r.budget = r.width - k.exp_len - 2;
    }
    return r;
}

// The conversion's step 2: the texts of an infinity and a NaN.
[[gnu::noinline]] inline void special_text(RealText& c, bool infinity, bool negative) {
    const char* text = !infinity ? "Nan" : negative ? "-Inf" : "+Inf";
    c.set_length(0);
    while (*text) c.append(*text++);
}

// The conversion's steps 10 to 13, once every digit is written: the
// length, the leading place and sign, and the scientific or fixed form.
[[gnu::always_inline]] inline void lay_out(RealText& c, bool negative, std::int32_t decimals,
                                           std::int32_t exp_len) {
    c.set_length(c.last);
    const bool carried = c.at(2) != '0';
    if (carried) ++c.exponent;
    // The sign place holds a blank; a store either way, as the sign is
    // no guess for the branch predictor.
    c.set(1, negative ? '-' : ' ');
    if (decimals < 0 || c.exponent > 35) {
        if (carried) {
            c.insert(3, '.', 1);
        } else {
            // Dropping the carry place and putting the point after the
            // first digit move only that digit: the rest stay where they are.
            c.set(2, c.at(3));
            c.set(3, '.');
        }
        layout::append_exponent(c, exp_len);
    } else {
        if (!carried) c.erase(2);
        layout::fixed_form(c, negative, decimals);
    }
}

// The conversion's step 14: blanks in front up to the width, but never
// beyond 255 in all.
inline void pad(RealText& c, std::int32_t width) {
    if (c.length() < width) {
        const int target = width < max_text ? width : max_text;
        c.insert(1, ' ', target - c.length());
    }
    c.finish();
}

}  // namespace textio::real
