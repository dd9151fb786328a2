// Decimal digits written straight into the text: of an integer, in blocks
// of eight, and of a fraction of the emulated value.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/decimal_digits_sse2.h"
#include "textio/real/positive_extended.h"
#include "textio/real/route.h"
#include "textio/real/wide_multiply.h"

namespace textio::real {

// The two ASCII digits of every n below 100, the first in the lower byte,
// as x86 stores them.
struct DigitPairs {
    std::uint16_t of[100];
};

constexpr DigitPairs make_digit_pairs() {
    DigitPairs t = {};
    for (int n = 0; n < 100; ++n) {
        t.of[n] = static_cast<std::uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
    }
    return t;
}

inline constexpr DigitPairs digit_pairs = make_digit_pairs();

// The four decimal digits of n < 10^4 (zeros in front), the first digit in
// the lowest byte: two pairs from the table, n / 100 from a product and a
// shift, exact below 10^4.
constexpr std::uint32_t four_digits(std::uint32_t n) {
    const std::uint32_t high = (n * 5243u) >> 19;
    return digit_pairs.of[high] | static_cast<std::uint32_t>(digit_pairs.of[n - high * 100u]) << 16;
}

// The eight decimal digits of n < 10^8 (zeros in front) as ASCII, the first
// digit in the lowest byte: its halves of four digits, n / 10^4 from a
// product and a shift, exact below 10^8. Four table loads stand in for a
// division chain, and every step is 32 bits wide but the first product.
constexpr std::uint64_t eight_digits(std::uint64_t n) {
    const auto high = static_cast<std::uint32_t>((n * 109951163u) >> 40);
    const auto low = static_cast<std::uint32_t>(n) - high * 10000u;
    return four_digits(high) | static_cast<std::uint64_t>(four_digits(low)) << 32;
}

// `value` as exactly `count` decimal digits (zeros in front), 0 < count <=
// 20, in blocks of eight. The first block may be shorter, but every block
// is stored as a whole word; the blocks after it cover its extra bytes, and
// the caller those of the last. So it writes up to seven bytes past the
// digits. Each count of blocks is a case of its own: the digit generator's
// counts fall in one of them or two, so the branch is a safe guess.
// write_decimal_inline is the same, for a caller that keeps it in line.
[[gnu::always_inline]] inline void write_decimal_inline(std::uint64_t value, char* out,
                                                        std::int32_t count) {
    constexpr std::uint64_t block_unit = 100000000u;
    auto store = [](char* at, std::uint64_t digits) { std::memcpy(at, &digits, sizeof digits); };
    if (count <= 8) {
        store(out, eight_digits(value) >> (8 * (8 - count)));
        return;
    }
    const std::uint64_t rest = value / block_unit;
    const std::uint64_t last = value - rest * block_unit;
    // A double's sixteen digits, the count nearly every conversion writes,
    // in one pass where the processor has 128-bit registers.
    if (platform::sse2::has_sixteen_digits && count == 16) {
        platform::sse2::sixteen_digits(static_cast<std::uint32_t>(rest),
                                       static_cast<std::uint32_t>(last), out);
        return;
    }
    if (count <= 16) {
        store(out, eight_digits(rest) >> (8 * (16 - count)));
    } else {
        const std::uint64_t first = rest / block_unit;
        store(out, eight_digits(first) >> (8 * (24 - count)));
        store(out + count - 16, eight_digits(rest - first * block_unit));
    }
    store(out + count - 8, eight_digits(last));
}

[[gnu::hot]] inline void write_decimal(std::uint64_t value, char* out, std::int32_t count) {
    write_decimal_inline(value, out, count);
}

// 10^k for every k that fits in 64 bits.
inline constexpr std::uint64_t powers_of_ten[] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
    1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
    100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
    1000000000000000000u, 10000000000000000000u};

// n = 10^k q + r, r < 10^k, for k from 1 to 19, without a division
// instruction, whose latency the caller would wait for: with c =
// floor(2^64 / 10^k), the high half of n c lies above n / 10^k - 1 and
// not above n / 10^k, so it is q or q - 1, and the remainder tells which.
struct DecimalSplit {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

struct PowerReciprocals {
    std::uint64_t of[20];  // of[k] = floor(2^64 / 10^k); of[0] unused
};

constexpr PowerReciprocals make_power_reciprocals() {
    PowerReciprocals t = {};
    for (int k = 1; k < 20; ++k) {
        // floor((2^64 - 1) / 10^k) is floor(2^64 / 10^k): 10^k never divides 2^64.
        t.of[k] = ~std::uint64_t{0} / powers_of_ten[k];
    }
    return t;
}

inline constexpr PowerReciprocals power_reciprocals = make_power_reciprocals();

constexpr DecimalSplit split_decimal(std::uint64_t n, int k) {
    const std::uint64_t power = powers_of_ten[k];
    std::uint64_t q = multiply_wide(n, power_reciprocals.of[k]).high;
    std::uint64_t r = n - q * power;
    if (r >= power) {
        ++q;
        r -= power;
    }
    return {q, r};
}

// The count of decimal digits of n > 0: from its count of bits b, which
// leaves two lengths, t = floor(b log10 2) and t + 1 (1233 / 4096 stands
// for log10 2, close enough for every b up to 64).
inline int decimal_length(std::uint64_t n) {
    const int t = ((64 - __builtin_clzll(n)) * 1233) >> 12;
    return t + 1 - static_cast<int>(n < powers_of_ten[t]);
}

// The first `count` decimal digits of fraction / 2^63, exactly: up to 19
// of them at a time from one multiplication by a power of ten. Writes up
// to seven bytes past them, as write_decimal does.
[[gnu::hot]] inline void write_exact_digits(std::uint64_t fraction, char* out, std::int32_t count) {
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 63) - 1;
    while (count > 0) {
        const std::int32_t chunk = count < 19 ? count : 19;
        const WideProduct product = multiply_wide(fraction, powers_of_ten[chunk]);
        const std::uint64_t digits = (product.high << 1) | (product.low >> 63);  // below 10^chunk
        fraction = product.low & fraction_mask;
        write_decimal(digits, out, chunk);
        out += chunk;
        count -= chunk;
    }
}

// expansion_digits for a value known to take it: count from 1 to 19, m
// not zero and e from -64 to -1. Both ends of a scaling bracket take it
// this way, with no check that they are known to pass.
[[gnu::always_inline]] inline bool expansion_digits_known(std::uint64_t m, int e,
                                                          std::int32_t count,
                                                          std::uint64_t* digits) {
    // x 10^count = m 10^count / 2^s: its whole part and the first 64 bits
    // of its fraction.
    // The shift past the product's low word, t = s - 64, is random from
    // value to value: the bits are taken without a branch, the high word's
    // share as (high << 1) << (63 - t), which is 0 for t = 0.
    const int t = -1 - e;  // s - 64 for s = 63 - e: 0 to 63
    const WideProduct product = multiply_wide(m, powers_of_ten[count]);
    const std::uint64_t whole = product.high >> t;
    const std::uint64_t fraction = ((product.high << 1) << (63 - t)) | (product.low >> t);
    // At least 10^count / 2^64 from 0 and from 1 (0 - margin is 2^64 - margin).
    const std::uint64_t margin = powers_of_ten[count];
    if (fraction < margin || fraction >= 0 - margin) return false;
    *digits = whole;
    return true;
}

// The first `count` digits of the exact expansion of x = m 2^(e - 63), a
// value below one, as one integer, if the steps that round each product to
// 64 bits give the same ones: count from 1 to 19, and x zero or not below
// 2^-64. Each step's product lies below ten, so its rounding moves it by at most
// 8 / 2^64, and what it moves is carried into every later product times
// ten: by the last digit the steps stand less than 10^count / 2^64 off the
// exact expansion. A digit can differ only where the exact product lies
// that close to a whole number, and then the last one does too, being its
// fraction times a power of ten. So the digits agree unless the last exact
// product's fraction lies within that distance of 0 or 1; then, and for
// the other values, the answer is false, and the steps must form the
// digits one by one.
[[gnu::hot]]
inline bool expansion_digits(std::uint64_t m, int e, std::int32_t count, std::uint64_t* digits) {
    if (count < 1 || count > 19) return false;
    // Zero's steps give zeros: the program's own value comes this way.
    if (m == 0) {
        *digits = 0;
        return true;
    }
    if (e < -64) return false;
    return expansion_digits_known(m, e, count, digits);
}

// The same digits written, when they are known. Writes up to seven bytes
// past them, as write_decimal does.
// Settles: every x that expansion_digits tells. A refusal writes nothing,
// and the steps one by one must form the digits.
[[gnu::always_inline]]
inline bool write_expansion_digits(std::uint64_t m, int e, char* out, std::int32_t count) {
    std::uint64_t digits;
    if (!expansion_digits(m, e, count, &digits)) return false;
    write_decimal(digits, out, count);
    took(FractionRoute::expansion);
    return true;
}

// The fraction digits of step 9 one step at a time, for x whose exact
// expansion cannot tell them: until the rest of them are exact, and from
// there from the expansion as well. Rare: out of line.
// The shortcut inside, exact_from_here, settles the rest of the digits
// once no product can round any more; while it refuses, the steps go on.
[[gnu::noinline]] inline void write_fraction_digits_by_steps(PositiveExtended x, char* out,
                                                             std::int32_t count) {
    took(FractionRoute::steps);
    std::int32_t i = 0;
    std::uint64_t fraction = 0;
    while (i < count) {
        x.drop_integer_part();
        x.multiply_by_ten();
        out[i++] = static_cast<char>('0' + x.integer_part());
        if (x.exact_from_here(&fraction)) {
            took(FractionRoute::steps_then_exact);
            write_exact_digits(fraction, out + i, count - i);
            return;
        }
    }
}

// The `count` fraction digits of step 9 for x below one: frac, times ten
// rounded as the unit rounds, the integer part as the digit, again and
// again. Each digit is 0 to 9. They are the digits of x's exact expansion
// when the rounding of the steps cannot change them; otherwise the steps
// are emulated one by one. Either may write up to seven bytes past the
// digits. Inlined where it is used, as every value with fraction digits
// comes this way.
[[gnu::always_inline]] inline void write_fraction_digits(PositiveExtended x, char* out,
                                                         std::int32_t count) {
    if (write_expansion_digits(x.significand(), x.exponent(), out, count)) return;
    write_fraction_digits_by_steps(x, out, count);
}

}  // namespace textio::real
