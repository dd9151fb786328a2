// Which route settled each step of a conversion: the shortcut that gave
// the integer digits, the scaling of a small value and the fraction
// digits, or the chain of single steps that ran for want of one. The
// shortcuts give the same text as the steps, so the text alone cannot
// show that one of them refused where it should have settled; the route
// can. Only the engine built for the route tests keeps it
// (RT_RECORD_ROUTES, defined for every file of that test): everywhere
// else each `took` is an empty inline function, and the program holds no
// trace of it.
#pragma once

#include <cstdint>

namespace textio::real {

// Step 6, the integer digits.
enum class IntegerRoute : std::uint8_t {
    none,       // the magnitude lies at or below 1 - correction: no digit
    bracket,    // digits_by_bracket: the division chain's bracket settled them
    whole,      // digits_of_integer: the integer part's digits at once
    quotients,  // digits_of_quotients: quotient by quotient
};

// Step 6, the division of a magnitude at or above 2^64 below it.
enum class DivisionRoute : std::uint8_t {
    none,          // below 2^64, or the bracket settled the digits
    steps,         // single divisions alone (below 2^70)
    four_at_once,  // four divisions at once from 2^70 down, then single ones
    four_at_once_halfway,  // four at once halfway down, then the bracket of the rest
};

// Step 8, the scaling of a value below one up to its first digit.
enum class ScalingRoute : std::uint8_t {
    none,          // an integer digit was written, or the value is zero
    bracket,       // scale_by_bracket: the chain's bracket, with the digits
    bracket_halfway,  // four at once halfway up, then the bracket of the rest
    at_once,       // multiply_by_ten_below_exactly: the exact products
    four_at_once,  // multiply_by_ten_thousand_below, then single steps
    steps,         // single multiplications alone
    unit,          // a subnormal magnitude, on the unit (fraction_on_unit)
};

// Step 9, the fraction digits.
enum class FractionRoute : std::uint8_t {
    none,              // none left in the budget (digits_left below 0)
    bracket,           // from the ends of the scaling bracket
    expansion,         // expansion_digits: the exact expansion
    steps,             // one product at a time, to the last
    steps_then_exact,  // one product at a time, until the rest are exact
};

// Steps 10 to 14, the text around the digits.
enum class TextRoute : std::uint8_t {
    steps,    // the record of positions, then the layout (lay_out, pad)
    at_once,  // write_scientific: a typical value's digits as one number,
              // its scientific text written at once (not on i386)
};

struct Route {
    IntegerRoute integer = IntegerRoute::none;
    DivisionRoute division = DivisionRoute::none;
    ScalingRoute scaling = ScalingRoute::none;
    FractionRoute fraction = FractionRoute::none;
    TextRoute text = TextRoute::steps;

    bool operator==(const Route&) const = default;
};

#if defined(RT_RECORD_ROUTES)
// The route of the last conversion.
inline Route last_route;

inline void start_route() { last_route = Route{}; }
inline void took(IntegerRoute route) { last_route.integer = route; }
inline void took(DivisionRoute route) { last_route.division = route; }
inline void took(ScalingRoute route) { last_route.scaling = route; }
inline void took(FractionRoute route) { last_route.fraction = route; }
inline void took(TextRoute route) { last_route.text = route; }
#else
inline void start_route() {}
inline void took(IntegerRoute) {}
inline void took(DivisionRoute) {}
inline void took(ScalingRoute) {}
inline void took(FractionRoute) {}
inline void took(TextRoute) {}
#endif

}  // namespace textio::real
