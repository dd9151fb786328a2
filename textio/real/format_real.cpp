// The real-number digit generator. Every step below is part of the
// contract: a different order of operations or working precision changes
// the last digits of some values. The steps run on the x87 unit where that
// is cheap, and as exact integer emulations of the unit's own rounding
// where long serial chains would make the unit slow (positive_extended.h,
// quotient_chain.h); the tests hold the result against a plain
// transcription of the steps on the unit.
//
// Worked example, 5.0 as a double with no width and decimals -1:
//   budget 16 digits; text " 0", last 2
//   integer digits: quotients 5.0 -> "5" (text " 05", 15 digits left)
//   rounding: half = 0.5e-15; x = 0 < half; 15 digits of 0
//   text " 05000000000000000"; the leading "0" is dropped
//   scientific: " 5.000000000000000" + "E" + "+" + "000"
#include "textio/real/format_real.h"

#include "platform/x87.h"
#include "textio/real/chain_bracket.h"
#include "textio/real/decimal_digits.h"
#include "textio/real/extended80.h"
#include "textio/real/positive_extended.h"
#include "textio/real/quotient_chain.h"
#include "textio/real/real_kind_constants.h"
#include "textio/real/real_text_layout.h"
#include "textio/real/rounded_digits.h"
#include "textio/real/route.h"

namespace textio::real {

using platform::CountedString;

namespace {

// 0.1 - correction for each kind, as the unit computes it (the compiler
// evaluates it in the same 80-bit arithmetic, rounded to nearest).
struct TenthThresholds {
    long double value[kind_float128 + 1];
};

constexpr TenthThresholds make_tenth_thresholds() {
    TenthThresholds t = {};
    for (int kind = kind_single; kind <= kind_float128; ++kind) {
        t.value[kind] = one_tenth - kind_constants[kind].correction;
    }
    return t;
}

constexpr TenthThresholds tenth_thresholds = make_tenth_thresholds();

// The bound that multiply_by_ten_below_exactly rests on.
constexpr bool thresholds_above_0_0999() {
    for (const long double t : tenth_thresholds.value) {
        if (!(t > 0.0999L)) return false;
    }
    return true;
}
static_assert(thresholds_above_0_0999());

// Whether a chain that its bracket refuses is bracketed again halfway
// along, when it is long: from 192 bits of exponent on, some 58 steps or
// more, the half that runs costs more than the second bracket. Not on
// i386, whose image holds every route, as the scientific form's shortcut.
#if defined(__SIZEOF_INT128__)
constexpr bool bracket_halfway = true;
#else
constexpr bool bracket_halfway = false;
#endif
constexpr int halfway_from_bits = 192;

// Whether the steps after the integer digits run in integers: for every
// normal magnitude and zero (fraction_in_integers). The subnormal ones keep
// the unit, as their first products round to fewer bits than 64
// (fraction_on_unit).
bool fraction_fits_integers(const Extended80& magnitude) {
    return magnitude.biased_exponent() != 0 || magnitude.significand() == 0;
}

// Multiplies x, with no integer digit written, by ten up to its first
// significant digit, counting the steps in the exponent and, with a count
// of decimals asked, in the digits left. Two shortcuts, each giving the
// steps' own value to the bit: the products formed at once, which settle
// a value in [2^-14, 1) whose significand ends in ten zero bits (a
// double's) and refuse any other, leaving x as it was; and, below 2^-14,
// four products at a time up to 2^-14, which settle every such value's
// first steps. The single steps take what is left.
[[gnu::noinline]] void scale_to_first_digit(RealText& out, PositiveExtended& x,
                                            std::int32_t decimals, std::int32_t kind) {
    const Extended80 tenth_minus = Extended80::at(&tenth_thresholds.value[kind]);
    const int exact_steps = x.multiply_by_ten_below_exactly(tenth_minus);
    if (exact_steps >= 0) {
        took(ScalingRoute::at_once);
        out.exponent -= exact_steps + 1;
        if (decimals >= 0) out.digits_left -= exact_steps;
        return;
    }
    // Below 2^-14, three more products stay below the threshold, so the
    // loop would take four steps at least.
    took(ScalingRoute::steps);
    if (x.exponent() < -14) {
        const int steps = 4 * x.multiply_by_ten_thousand_below(-14);
        if (steps > 0) took(ScalingRoute::four_at_once);
        out.exponent -= steps;
        if (decimals >= 0) out.digits_left -= steps;
    }
    while (x.below(tenth_minus)) {
        x.multiply_by_ten();
        --out.exponent;
        if (decimals >= 0) --out.digits_left;
    }
    --out.exponent;
}

// Digits settled as one number: `n`, the text's places from the carry
// place on, holds count + 1 digits (zeros in front), the carry place's 1
// only for n at or above 10^count; `exponent` is that of the first of the
// `count` digits.
struct SettledDigits {
    std::uint64_t n;
    std::int32_t count;
    std::int32_t exponent;
};

// Steps 8 and 9 for a normal x below 2^-14 without the chain that scales it
// up, when its bracket (chain_bracket.h) settles the count of steps and
// both of its ends give the same rounding and digits. Every value between
// them gives those too: the rounding and each product of step 9 are
// rounded to nearest, which keeps the order of values, so the carry and
// the digits, read as one number, never fall as x grows.
// Settles: a chain of at most 340 steps whose bracket leaves one count of
// steps and, with digits asked, ends whose exact expansions tell the same
// carry and digits. A refusal leaves the chain to run (scale_to_first_digit)
// and the digits to follow from its end. `digits_left` is the budget
// before the scaling; the count of fraction digits after it, below 0 for
// none, comes out with the steps and, when there are digits, the carry
// and the digits.
struct ScaledByBracket {
    int steps;
    std::int32_t digits_left;
    RoundedDigits digits;
};

// The bracket is bracket_scaling's, formed by the caller.
[[gnu::always_inline]] inline bool scaled_digits_by_bracket(const ChainBracket& bracket,
                                                            std::int32_t digits_left,
                                                            std::int32_t decimals,
                                                            ScaledByBracket* out) {
    const std::int32_t left = digits_left - (decimals >= 0 ? bracket.steps : 0);
    RoundedDigits digits{};
    if (left >= 0 && !rounded_digits_of_both(bracket, left, &digits)) return false;
    took(ScalingRoute::bracket);
    *out = {bracket.steps, left, digits};
    return true;
}

// The same into the record of positions.
[[gnu::noinline]] bool scale_by_bracket(RealText& out, const PositiveExtended& x,
                                        std::int32_t decimals, std::int32_t kind) {
    ChainBracket bracket;
    ScaledByBracket scaled;
    if (!bracket_scaling(x, Extended80::at(&tenth_thresholds.value[kind]), &bracket) ||
        !scaled_digits_by_bracket(bracket, out.digits_left, decimals, &scaled)) {
        return false;
    }
    out.exponent -= scaled.steps + 1;
    out.digits_left = scaled.digits_left;
    if (scaled.digits_left < 0) return true;
    took(FractionRoute::bracket);
    if (scaled.digits.carry) out.round_str(out.last);
    if (scaled.digits_left > 0) {
        write_decimal(scaled.digits.digits, out.reserve_digits(scaled.digits_left),
                      scaled.digits_left);
    }
    return true;
}

// Steps 8 and 9 for a value whose bracket refused it, with a long chain:
// half of the chain runs, four products at a time, and the bracket of the
// rest, half as wide, settles about half of the values the whole one
// leaves. Settles what scale_by_bracket settles from there; either way x
// and `out` are where the chain's first half leaves them, and on a
// refusal the steps go on from there.
[[gnu::noinline]] bool scale_by_bracket_halfway(RealText& out, PositiveExtended& x,
                                                std::int32_t decimals, std::int32_t kind) {
    const int halfway = (x.exponent() + PositiveExtended::exact_scaling_from) / 2;
    const int steps = 4 * x.multiply_by_ten_thousand_below(halfway);
    out.exponent -= steps;
    if (decimals >= 0) out.digits_left -= steps;
    if (!scale_by_bracket(out, x, decimals, kind)) return false;
    took(ScalingRoute::bracket_halfway);
    return true;
}

// Step 8 by the chain, for a value that no bracket has settled, and step 9
// too when the chain's second half is bracketed and settled; whether it
// was. Out of line with the chains, which the program's own value never
// meets: the code of the routes it takes stays small.
[[gnu::noinline]] bool scale_by_chain(RealText& out, PositiveExtended& x, std::int32_t decimals,
                                      std::int32_t kind) {
    if (bracket_halfway && x.exponent() < -14 - halfway_from_bits &&
        scale_by_bracket_halfway(out, x, decimals, kind)) {
        return true;
    }
    scale_to_first_digit(out, x, decimals, kind);
    return false;
}

// The conversion's steps 7 to 9 (the fraction, the scaling of a small value
// and the rounding with the fraction digits) in integers, on the
// magnitude's own bits. The fraction digits come from x's exact expansion
// when it tells them (write_fraction_digits), else from the steps. The
// scaling bracket is left out when it has refused this value already.
[[gnu::hot]] void fraction_in_integers(RealText& out, const Extended80& magnitude,
                                      std::int32_t decimals, std::int32_t kind,
                                      bool try_bracket) {
    PositiveExtended x(magnitude);
    // frac(x) when x > 1 - correction; below that the integer part is 0.
    x.drop_integer_part();
    if (out.last == 2 && !x.is_zero()) {
        // Below 2^-14 the chain takes four steps at least (see
        // scale_to_first_digit); its bracket costs less.
        if (x.exponent() < -14 && try_bracket && scale_by_bracket(out, x, decimals, kind)) return;
        if (scale_by_chain(out, x, decimals, kind)) return;
    }
    if (out.digits_left < 0) return;
    if (round_at(x, out.digits_left)) out.round_str(out.last);
    write_fraction_digits(x, out.reserve_digits(out.digits_left), out.digits_left);
}

// The digits come from a ring of the last 18 quotients. When more were
// formed, the oldest one left in the ring only rounds.
constexpr int ring_size = 18;

// Every quotient from below 2^64 down to one: at most 20, and one below
// one.
constexpr int max_kept_quotients = 24;

// The digits of the quotients from q on, formed one by one, `count`
// formed before q. The digit of a quotient q is trunc(q - prev), where
// prev, ten times the integer part of the next quotient, is an integer
// within one of q, so that the subtraction is exact and the digit is
// int(q) - prev, or 0 when q lies just below prev. The quotients are kept
// in order, the newest last; the ring is the last 18 of them.
[[gnu::noinline]] void digits_of_quotients(RealText& out, PositiveExtended q, int count,
                                           const Extended80& one_minus) {
    took(IntegerRoute::quotients);
    PositiveExtended kept[max_kept_quotients];  // each read only after it is stored
    int k = 0;
    while (q.above(one_minus)) {
        kept[k++] = q;
        q.divide_by_ten();
    }
    count += k;
    if (count == 0) return;

    // Every quotient that the digits come from lies above 1 - correction
    // and below 10^18 < 2^60, so its integer part is its significand
    // shifted right by 63 - e, for e from -1 (a quotient below one, whose
    // integer part is 0) to 59: no branch is needed.
    auto whole = [&kept](int at) {
        const PositiveExtended& quotient = kept[at];
        return (quotient.significand() >> 1) >> (62 - quotient.exponent());
    };
    auto digit = [](std::uint64_t whole_part, std::uint64_t prev) -> std::int64_t {
        return whole_part >= prev ? static_cast<std::int64_t>(whole_part - prev) : 0;
    };

    // The ring reaches past the quotients kept only when more than 18 of
    // them were formed, and then at least 19 were kept (see get_int_part).
    const bool wrapped = count > ring_size;
    const int end = k - 1 - (wrapped ? ring_size - 1 : count);  // past the last digit's quotient
    int at = k - 1;
    std::uint64_t prev = 0;
    out.exponent = count - 1;
    for (;;) {
        const std::uint64_t whole_part = whole(at);
        if (out.digits_left > 0) {
            --out.digits_left;
            out.put_digit(digit(whole_part, prev));
        }
        prev = whole_part * 10;
        --at;
        if (at == end || out.digits_left == 0) break;
    }
    if (!wrapped && at == end) return;

    // More integer digits than the budget: the next one rounds half up
    // (d > 5 - correction, for an integer d, is d >= 5).
    out.digits_left = -1;
    if (digit(whole(at), prev) >= 5) out.round_str(out.last);
}

// The same digits when every quotient from one with integer part `whole`
// (`length` digits) on has the integer part of whole over a power of ten,
// and none lies between 1 - correction and one: they are whole's decimal
// digits, the quotient with the last digit the oldest. The budget is at
// least one digit here. The program's own value comes this way, so it
// lies with the code every run executes.
[[gnu::hot]] void digits_of_integer(RealText& out, std::uint64_t whole, int length, int count) {
    took(IntegerRoute::whole);
    count += length;
    // When more than 18 quotients were formed, count exceeds length only
    // by quotients of 19 digits or more (divide_below_two_to_64), outside
    // the ring.
    const bool wrapped = count > ring_size;
    const int usable = wrapped ? ring_size - 1 : count;
    const int taken = out.digits_left < usable ? out.digits_left : usable;
    // All the digits, into places that are free past those taken.
    char* digits = out.reserve_digits(taken);
    write_decimal(whole, digits, length);
    out.digits_left -= taken;
    out.exponent = count - 1;
    if (!wrapped && taken == usable) return;

    // More integer digits than the budget: the next one rounds half up.
    out.digits_left = -1;
    if (digits[taken] >= '5') out.round_str(out.last);
}

// Whether `whole`, of `length` digits, begins with two nines, or is 9:
// then a last quotient may lie between 1 - correction and one, and the
// digits are formed one by one (get_int_part). Twenty digits never do, as
// 99 10^18 lies above 2^64. This is the refusal of the shortcut that takes
// the integer part's digits at once (digits_of_integer): it settles every
// whole part but these.
bool leads_with_nines(std::uint64_t whole, int length) {
    // 10^length less 10^(length - 2), or less one for one digit: 9, 99,
    // 990, 9900, ...; no branch on the length, which is random.
    return length < 20 &&
           whole >= powers_of_ten[length] - powers_of_ten[length > 2 ? length - 2 : 0];
}

// Divides q by ten until it lies below 2^64; returns the count of
// quotients formed. Four divisions at a time (QuotientChain, each four the
// bits of four single steps) settle every step from 2^70 up; single steps
// finish. The four at a time may pass the first quotient below 2^64 by up
// to three steps, but no further than 2^70 / 10^4 > 10^17: the quotient
// has 18 to 20 digits, and the ring holds none of those before it. Out of
// line, as are the file's other cases that the program's own value never
// meets (scale_to_first_digit, scale_by_bracket, digits_of_quotients,
// digits_by_bracket, fraction_on_unit): the code every run executes then
// fits fewer pages.
[[gnu::noinline]] int divide_below_two_to_64(PositiveExtended& q) {
    QuotientChain chain(q);
    int count = 4 * chain.steps_from(70);
    took(count > 0 ? DivisionRoute::four_at_once : DivisionRoute::steps);
    q = chain.value();
    while (q.exponent() >= 64) {
        q.divide_by_ten();
        ++count;
    }
    return count;
}

// The integer digits of a magnitude x at or above 2^64 without the chain
// that divides it below 2^64, when its bracket (chain_bracket.h) settles
// the count of steps and both of its ends give the same text. Past the
// budget the digits round half up on the next one, so the text is that of
// the leading digits so rounded, which never fall as the quotient grows.
// The chain's own quotient may lie up to three steps further on
// (divide_below_two_to_64); the digits from it are the same.
// Settles: a chain of at most 300 steps whose bracket leaves one count of
// steps, with ends of one length (19 or 20 digits), neither leading with
// two nines, a budget of two digits or more, and the same leading digits
// once rounded. A refusal leaves the chain to run and the digits to come
// from its quotient. The digits never carry into the carry place, and
// none is left in the budget after them.
// The bracket is bracket_division's, formed by the caller.
[[gnu::always_inline]] inline bool integer_digits_by_bracket(const ChainBracket& bracket,
                                                             std::int32_t digits_left,
                                                             SettledDigits* out) {
    const std::uint64_t low = bracket.low.integer_part();
    const std::uint64_t high = bracket.high.integer_part();
    // Both lie in [2^64 / 10, 2^64): 19 digits or 20.
    const bool twenty = low >= powers_of_ten[19];
    const int length = twenty ? 20 : 19;
    if ((high >= powers_of_ten[19]) != twenty || leads_with_nines(high, length)) {
        return false;
    }
    // More than 18 quotients: at most 17 digits come from the ring.
    const int taken = digits_left < ring_size - 1 ? digits_left : ring_size - 1;
    if (taken < 2) return false;
    // The quotient has 19 or 20 digits and at most 17 are taken: the unit
    // is 10^2 at least.
    const int unit_digits = length - taken;
    auto rounded = [unit_digits](std::uint64_t whole) {
        const DecimalSplit split = split_decimal(whole, unit_digits);
        return split.quotient + static_cast<std::uint64_t>(
                                    split.remainder >= powers_of_ten[unit_digits] / 2);
    };
    const std::uint64_t leading = rounded(low);
    if (rounded(high) != leading) return false;
    // digits_of_integer's text for low, with more than 18 quotients formed:
    // the `taken` leading digits, rounded half up on the next, and none
    // left in the budget. Neither end leads with two nines, so the rounding
    // of two digits or more never carries out of them.
    took(IntegerRoute::bracket);
    *out = {leading, taken, length + bracket.steps - 1};
    return true;
}

// The same into the record of positions.
[[gnu::noinline]] bool digits_by_bracket(RealText& out, const PositiveExtended& x) {
    SettledDigits d;
    ChainBracket bracket;
    if (!bracket_division(x, &bracket) ||
        !integer_digits_by_bracket(bracket, out.digits_left, &d)) {
        return false;
    }
    write_decimal(d.n, out.reserve_digits(d.count), d.count);
    out.exponent = d.exponent;
    out.digits_left = -1;
    return true;
}

// The integer digits for a value whose division bracket refused it, with a
// long chain: half of the chain runs, four divisions at a time, and the
// bracket of the rest, half as wide, settles about half of the values the
// whole one leaves. Settles what digits_by_bracket settles from there;
// either way q is where the chain's first half leaves it, `count` the
// quotients formed, and on a refusal the chain goes on from there.
[[gnu::noinline]] bool digits_by_bracket_halfway(RealText& out, PositiveExtended& q, int* count) {
    QuotientChain chain(q);
    *count = 4 * chain.steps_from((q.exponent() + 64) / 2);
    q = chain.value();
    if (!digits_by_bracket(out, q)) return false;
    out.exponent += *count;
    took(DivisionRoute::four_at_once_halfway);
    return true;
}

// The quotients formed until q lies below 2^64, for a value that no bracket
// has settled, or -1 when the chain's second half is bracketed and settles
// the integer digits. Out of line, as divide_below_two_to_64.
[[gnu::noinline]] int divide_by_chain(RealText& out, PositiveExtended& q) {
    int count = 0;
    if (bracket_halfway && q.exponent() >= 64 + halfway_from_bits &&
        digits_by_bracket_halfway(out, q, &count)) {
        return -1;
    }
    return count + divide_below_two_to_64(q);
}

// The integer digits of x, from a ring of its last 18 quotients by 10.
// The quotients are formed by the exact integer emulation of the unit's
// division. Far above 10^18 they are only counted: every one of them would
// leave the ring before the chain ends. Below 2^64 each next quotient has
// the integer part of this one's over ten: the quotient q/10 would have to
// lie within half its own unit in the last place below a whole number N to
// round up to it, but q lies at least its own unit below 10N, which is a
// multiple of it, and that unit is 8 or 16 of the next quotient's. So the
// digits are the integer part's, unless a last quotient just below one
// lies above 1 - correction, which takes a one-digit quotient above
// 9.9: then they are formed one by one. The division bracket is left out
// when it has refused this value already.
[[gnu::hot]] void get_int_part(RealText& out, const Extended80& magnitude,
                              const Extended80& one_minus, bool try_bracket) {
    PositiveExtended q(magnitude);
    if (q.exponent() >= 64 && try_bracket && digits_by_bracket(out, q)) return;
    // the quotients formed before q
    const int count = q.exponent() >= 64 ? divide_by_chain(out, q) : 0;
    if (count < 0) return;  // settled by the bracket of the chain's second half
    if (q.exponent() >= 0) {
        const std::uint64_t whole = q.integer_part();
        const int length = decimal_length(whole);
        if (!leads_with_nines(whole, length)) {
            digits_of_integer(out, whole, length, count);
            return;
        }
    } else if (!q.above(one_minus)) {
        return;  // a fraction: no quotient is formed, and there is no digit
    }
    digits_of_quotients(out, q, count, one_minus);
}

// The conversion's steps 7 to 9 on the unit, for the subnormal magnitudes:
// no integer digit was written, and frac changes nothing.
[[gnu::noinline]] void fraction_on_unit(RealText& out, long double x, std::int32_t decimals,
                                        std::int32_t kind) {
    took(ScalingRoute::unit);
    // Scaled up to the first significant digit.
    const long double tenth_minus = tenth_thresholds.value[kind];
    while (x < tenth_minus) {
        x = x * 10;
        --out.exponent;
        if (decimals >= 0) --out.digits_left;
    }
    --out.exponent;
    if (out.digits_left < 0) return;
    const long double half = rounding_table.half[out.digits_left];
    if (x >= half) x = x + half;
    // x is below 1.5 here, so one truncating store gives int(x).
    if (platform::x87::truncate(x) == 1) {
        out.round_str(out.last);
        x = x - 1;
    }
    // "frac(x) when x > 1 - correction" is frac(x) for every x: below one it
    // changes nothing. x is below one here and after each frac, so every
    // digit is 0 to 9 and none carries. The steps one by one give the
    // same digits as the expansion's shortcut, and these values are rare.
    write_fraction_digits_by_steps(PositiveExtended(x),
                                             out.reserve_digits(out.digits_left), out.digits_left);
}

// Whether the scientific form's typical values take the shortcut below.
// Not on i386: there its 64-bit arithmetic is emulated in 32-bit halves,
// and the program's image, which holds every route of the engine, would
// grow by about 1.5 KB for it; the steps give the same bytes.
#if defined(__SIZEOF_INT128__)
constexpr bool settle_scientific_at_once = true;
#else
constexpr bool settle_scientific_at_once = false;
#endif

// Steps 10 to 14 of the scientific form at once, for digits settled as
// one number. The bytes are lay_out's and pad's for the same places: the
// sign, the leading digit (the carry place's, when it holds 1) and the
// point, the other digits, "E", the exponent's sign and its digits, the
// blanks in front.
[[gnu::always_inline]] inline void write_scientific(CountedString& text, RealText& out,
                                                    const SettledDigits& d, bool negative,
                                                    std::int32_t exp_len, std::int32_t width) {
    char* bytes = text.bytes;
    const std::uint64_t unit = powers_of_ten[d.count];
    // The two cases write at places of their own, each known before the
    // digits, which come last: a choice of places by the carry would make
    // every store wait for it, and the exponent's text too. The carry into
    // the carry place, which moves the exponent on by one, is rare. (One
    // helper for both cases measured slower: the compiler merges them back.)
    bytes[0] = negative ? '-' : ' ';
    if (__builtin_expect(d.n >= unit, 0)) {
        // " 1." and the count digits.
        const layout::ExponentTail tail = layout::exponent_tail_by_table(d.exponent + 1, exp_len);
        write_decimal_inline(d.n - unit, bytes + 3, d.count);
        bytes[1] = '1';
        bytes[2] = '.';
        const int digits_end = 3 + d.count;
        std::memcpy(bytes + digits_end, &tail.bytes, sizeof tail.bytes);
        out.set_length(digits_end + tail.length);
        out.exponent = d.exponent + 1;
    } else {
        // " d." and the count - 1 after the first, which moves in front of
        // the point.
        const layout::ExponentTail tail = layout::exponent_tail_by_table(d.exponent, exp_len);
        write_decimal_inline(d.n, bytes + 2, d.count);
        bytes[1] = bytes[2];
        bytes[2] = '.';
        const int digits_end = 2 + d.count;
        std::memcpy(bytes + digits_end, &tail.bytes, sizeof tail.bytes);
        out.set_length(digits_end + tail.length);
        out.exponent = d.exponent;
    }
    pad(out, width);
}

// The scientific form's digits of a normal magnitude, settled at once by
// the shortcuts of its route where they settle it (false: the steps take
// it, and nothing is written): the integer part's digits at once
// (digits_of_integer) and the fraction's exact expansion, for a magnitude
// from one up to 2^64 with fewer digits than the budget; or the products
// formed at once and the exact expansion, for a value in [2^-14, 1) at or
// below 1 - correction whose significand ends in ten zero bits. These are
// the routes of nearly every typical value. Above them and below them, the
// brackets of the two chains, which settle most values there; a bracket's
// refusal is told (`bracket_refused`), as the steps' own bracket would
// refuse the value again. Each route records itself as the steps do.
// WithinTable: every power of ten a chain of the magnitude's first tries
// is in the table, as for a widened double's nonzero magnitude (see the
// check after this function).
template <bool WithinTable>
[[gnu::always_inline]] inline bool scientific_at_once(const Extended80& magnitude,
                                                      std::int32_t budget, std::int32_t kind,
                                                      const Extended80& one_minus,
                                                      SettledDigits* out, bool* bracket_refused) {
    const std::uint64_t m = magnitude.significand();
    const int e = magnitude.unbiased_exponent();
    PositiveExtended x = PositiveExtended::from_parts(m, e);
    if (e >= 64 || e < PositiveExtended::exact_scaling_from) {
        // Zero and the subnormal magnitudes keep the steps. First, as
        // zero's exponent lies far past the table of powers.
        if (magnitude.biased_exponent() == 0) return false;
        // Which of the two brackets a random value takes is random: both
        // start from one product, under way before that choice.
        const FirstScaled first = first_scaled<WithinTable>(x);
        ChainBracket bracket;
        *bracket_refused = true;  // unless the digits are settled below
        if (e >= 64) {
            return bracket_division(x, first, &bracket) &&
                   integer_digits_by_bracket(bracket, budget, out);
        }
        ScaledByBracket scaled;
        if (!bracket_scaling(x, Extended80::at(&tenth_thresholds.value[kind]), first, &bracket) ||
            !scaled_digits_by_bracket(bracket, budget, -1, &scaled)) {
            return false;
        }
        took(FractionRoute::bracket);
        *out = {(scaled.digits.carry ? powers_of_ten[budget] : 0) + scaled.digits.digits, budget,
                -(scaled.steps + 1)};
        return true;
    }
    RoundedDigits digits;
    if (e >= 0) {
        const std::uint64_t whole = m >> (63 - e);
        const int length = decimal_length(whole);
        // Below the budget, within the ring and not leading with two nines:
        // digits_of_integer's case with fraction digits to come.
        if (length >= budget || length > ring_size || leads_with_nines(whole, length)) return false;
        x.drop_integer_part();
        const int count = budget - length;
        if (!rounded_digits_inline(x, count, &digits)) return false;
        took(IntegerRoute::whole);
        // The carry adds one to the integer digits' last, as the steps'
        // rounding of the text does: whole + carry is at most 10^length, so
        // the number lies below 2 10^budget, and at or above 10^budget
        // only when the carry has reached the carry place.
        *out = {(whole + digits.carry) * powers_of_ten[count] + digits.digits, budget,
                length - 1};
    } else {
        if (x.above(one_minus)) return false;
        const int steps =
            x.multiply_by_ten_below_exactly(Extended80::at(&tenth_thresholds.value[kind]));
        if (steps < 0 || !rounded_digits_inline(x, budget, &digits)) return false;
        took(ScalingRoute::at_once);
        *out = {(digits.carry ? powers_of_ten[budget] : 0) + digits.digits, budget,
                -(steps + 1)};
    }
    took(FractionRoute::expansion);
    return true;
}

// A double's exponents, from its smallest subnormal's to its largest
// value's, take first powers that the table holds.
static_assert(first_power_index(-1074) <= max_multiplications &&
              first_power_index(1023) >= -max_divisions);

// The second half of step 7: the digits left limited to the decimals
// asked, if any.
[[gnu::always_inline]] inline void limit_to_decimals(RealText& out, std::int32_t decimals) {
    if (decimals >= 0 && out.digits_left > decimals) out.digits_left = decimals;
}

// The magnitude of step 3: a negative zero becomes positive, its sign
// stays with the caller. Its bits come from those already in hand.
Extended80 magnitude_of(const Extended80& bits) {
    return Extended80(static_cast<std::uint16_t>(bits.sign_exponent() & Extended80::exponent_mask),
                      bits.significand());
}

// The conversion of a value given by its bits, which stay in registers: a
// value stored in two parts and loaded back whole would wait for both
// stores to reach memory. Inlined into the double's entry, the one on
// every run's path, and into convert_bits for the others. One call a
// step, the steps' numbers beside them; each step that has shortcuts says
// there which inputs they settle and what a refusal leaves to the steps.
// A widened double's bits are in the unit's own encoding already
// (`Canonical`): only the other entries take an unnormal's shift. Called
// with a request of constants, the copy in line has every constant the
// request makes in every step.
template <bool Canonical>
[[gnu::always_inline]] inline CountedString convert(std::uint64_t significand,
                                                  std::uint16_t sign_exponent, std::int32_t width,
                                                  std::int32_t decimals, std::int32_t kind) {
    start_route();
    const Extended80 raw(sign_exponent, significand);
    // 1, 3 and 4: the kind's constants, the width, the decimals, the budget.
    const Request request = make_request(width, decimals, kind);
    CountedString text;
    RealText out(text);  // 5: " 0"
    const Extended80 bits = Canonical ? raw : raw.canonical();
    const bool negative = bits.negative();
    if (bits.is_special()) {
        special_text(out, bits.is_infinity(), negative);  // 2
        pad(out, request.width_for_special);             // 14
        return text;
    }
    const Extended80 magnitude = magnitude_of(bits);  // 3
    // 1 - correction, with exponent -1 (biased 0x3FFE).
    const Extended80 threshold(0x3FFE, request.k->one_minus_significand);
    // The scientific form of a typical value, settled at once; with a
    // budget of up to 18 digits its number lies below 2 10^18 < 2^64.
    bool bracket_refused = false;
    if (settle_scientific_at_once && request.decimals < 0 && request.budget <= 18) {
        SettledDigits digits;
        if (scientific_at_once<Canonical>(magnitude, request.budget, request.kind, threshold,
                                          &digits, &bracket_refused)) {
            write_scientific(text, out, digits, negative, request.k->exp_len, request.width);
            took(TextRoute::at_once);
            return text;
        }
    }
    out.digits_left = request.budget;
    get_int_part(out, magnitude, threshold, !bracket_refused);  // 6
    limit_to_decimals(out, request.decimals);  // 7, second half
    // 7 to 9: the fraction, the scaling of a small value, the rounding and
    // the fraction digits.
    if (fraction_fits_integers(magnitude)) {
        fraction_in_integers(out, magnitude, request.decimals, request.kind, !bracket_refused);
    } else {
        fraction_on_unit(out, magnitude.value(), request.decimals, request.kind);
    }
    lay_out(out, negative, request.decimals, request.k->exp_len);  // 10 to 13
    pad(out, request.width);                                      // 14
    return text;
}

[[gnu::noinline]] CountedString convert_bits(const Extended80 bits, std::int32_t width,
                                             std::int32_t decimals, std::int32_t kind) {
    return convert<false>(bits.significand(), bits.sign_exponent(), width, decimals, kind);
}

// Whether the double's entry has a copy of its own for the request that
// the program and nearly every other caller make: a double's, with no
// width and no decimals, passed to convert as constants. They then reach
// every step (the budget, the powers and the half that rounds, the
// exponent's field), which saves about a tenth of each conversion. Any other request takes the
// general copy, out of line. Not on i386, whose image holds every route:
// a second copy of the conversion would grow it.
#if defined(__SIZEOF_INT128__)
constexpr bool default_request_apart = true;
#else
constexpr bool default_request_apart = false;
#endif

[[gnu::noinline]] CountedString convert_double_bits(const Extended80 bits, std::int32_t width,
                                                    std::int32_t decimals, std::int32_t kind) {
    return convert<true>(bits.significand(), bits.sign_exponent(), width, decimals, kind);
}

}  // namespace

CountedString format_real(const Extended80& raw, std::int32_t width, std::int32_t decimals,
                          std::int32_t kind) {
    return convert_bits(raw, width, decimals, kind);
}

CountedString format_real(long double value, std::int32_t width, std::int32_t decimals,
                          std::int32_t kind) {
    return convert_bits(Extended80(value), width, decimals, kind);
}

[[gnu::hot]]
CountedString format_real(double value, std::int32_t width, std::int32_t decimals,
                          std::int32_t kind) {
    const Extended80 bits = Extended80::from_double(value);
    if (!default_request_apart) {
        return convert<true>(bits.significand(), bits.sign_exponent(), width, decimals, kind);
    }
    if (width != no_width || decimals >= 0 || kind != kind_double) {
        return convert_double_bits(bits, width, decimals, kind);
    }
    return convert<true>(bits.significand(), bits.sign_exponent(), no_width, -1, kind_double);
}

}  // namespace textio::real
