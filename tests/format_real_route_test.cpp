// Which route the engine takes for an input, held for each route: the
// shortcuts give the steps' own text, so a shortcut that refuses where it
// should settle changes no byte and only costs time; here it fails the
// case that it should have settled. Built with the engine compiled for
// this test alone (RT_RECORD_ROUTES), which records the route of each
// conversion; the text is held against the plain transcription of the
// steps as well.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <ostream>
#include <string>

#include "fpu_fixture.h"
#include "reference_format_real.h"
#include "textio/real/extended80.h"
#include "textio/real/format_real.h"
#include "textio/real/route.h"

namespace real = textio::real;

namespace textio::real {

const char* name_of(IntegerRoute r) {
    switch (r) {
        case IntegerRoute::none: return "none";
        case IntegerRoute::bracket: return "bracket";
        case IntegerRoute::whole: return "whole";
        case IntegerRoute::quotients: return "quotients";
    }
    return "?";
}

const char* name_of(DivisionRoute r) {
    switch (r) {
        case DivisionRoute::none: return "none";
        case DivisionRoute::steps: return "steps";
        case DivisionRoute::four_at_once: return "four_at_once";
        case DivisionRoute::four_at_once_halfway: return "four_at_once_halfway";
    }
    return "?";
}

const char* name_of(ScalingRoute r) {
    switch (r) {
        case ScalingRoute::none: return "none";
        case ScalingRoute::bracket: return "bracket";
        case ScalingRoute::bracket_halfway: return "bracket_halfway";
        case ScalingRoute::at_once: return "at_once";
        case ScalingRoute::four_at_once: return "four_at_once";
        case ScalingRoute::steps: return "steps";
        case ScalingRoute::unit: return "unit";
    }
    return "?";
}

const char* name_of(FractionRoute r) {
    switch (r) {
        case FractionRoute::none: return "none";
        case FractionRoute::bracket: return "bracket";
        case FractionRoute::expansion: return "expansion";
        case FractionRoute::steps: return "steps";
        case FractionRoute::steps_then_exact: return "steps_then_exact";
    }
    return "?";
}

const char* name_of(TextRoute r) {
    switch (r) {
        case TextRoute::steps: return "steps";
        case TextRoute::at_once: return "at_once";
    }
    return "?";
}

void PrintTo(const Route& r, std::ostream* os) {
    *os << "{integer " << name_of(r.integer) << ", division " << name_of(r.division)
        << ", scaling " << name_of(r.scaling) << ", fraction " << name_of(r.fraction)
        << ", text " << name_of(r.text) << "}";
}

}  // namespace textio::real

namespace {

using real::no_width;
using real::DivisionRoute;
using real::FractionRoute;
using real::IntegerRoute;
using real::Route;
using real::ScalingRoute;
using real::TextRoute;

// The typical values' scientific text at once, where the engine is built
// with it (not on i386).
#if defined(__SIZEOF_INT128__)
constexpr TextRoute typical_text = TextRoute::at_once;
#else
constexpr TextRoute typical_text = TextRoute::steps;
#endif

// A long chain's second bracket, halfway along, where the engine is built
// with it (not on i386).
#if defined(__SIZEOF_INT128__)
constexpr bool halfway = true;
#else
constexpr bool halfway = false;
#endif

// An input as format-real takes it: the 80-bit value's sign and exponent,
// then its significand.
struct RouteCase {
    const char* name;  // what the input is, as the test's name
    std::uint16_t sign_exponent;
    std::uint64_t significand;
    std::int32_t width;
    std::int32_t decimals;
    std::int32_t kind;
    Route route;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// The bits of a double, widened exactly.
real::Extended80 widened(double d) { return real::Extended80::from_double(d); }

class FormatRealRoute : public ProgramControlWord,
                        public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FormatRealRoute, TakesItsRouteAndGivesTheStepsText) {
    const RouteCase& c = GetParam();
    const real::Extended80 bits(c.sign_exponent, c.significand);
    const platform::CountedString got = real::format_real(bits, c.width, c.decimals, c.kind);
    EXPECT_EQ(real::last_route, c.route);
    const platform::CountedString expected =
        reference::format_real(bits.value(), c.width, c.decimals, c.kind);
    EXPECT_EQ(std::string(got.bytes, got.length), std::string(expected.bytes, expected.length));
}

constexpr std::int32_t kd = real::kind_double;

#define DOUBLE(v) widened(v).sign_exponent(), widened(v).significand()

const RouteCase route_cases[] = {
    {"ProgramsValue", DOUBLE(5.0), no_width, -1, kd,
     {IntegerRoute::whole, DivisionRoute::none, ScalingRoute::none, FractionRoute::expansion,
      typical_text}},
    {"NegativeTypicalValue", DOUBLE(-2.5), 30, -1, kd,
     {IntegerRoute::whole, DivisionRoute::none, ScalingRoute::none, FractionRoute::expansion,
      typical_text}},
    {"TypicalValueInTheFixedForm", DOUBLE(5.0), no_width, 2, kd,
     {IntegerRoute::whole, DivisionRoute::none, ScalingRoute::none, FractionRoute::expansion}},
    // No fraction digit is left: the scientific shortcut refuses it.
    {"IntegerPartAsLongAsTheBudget", DOUBLE(1234567890123456.0), no_width, -1, kd,
     {IntegerRoute::whole, DivisionRoute::none, ScalingRoute::none, FractionRoute::steps}},
    {"Zero", DOUBLE(0.0), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::none, FractionRoute::expansion}},
    {"LargestDouble", DOUBLE(DBL_MAX), no_width, -1, kd,
     {IntegerRoute::bracket, DivisionRoute::none, ScalingRoute::none, FractionRoute::none,
      typical_text}},
    // Decimals asked: the bracket's digits go into the record of positions,
    // and the exponent above 35 keeps the scientific form.
    {"LargestDoubleWithTwoDecimals", DOUBLE(DBL_MAX), no_width, 2, kd,
     {IntegerRoute::bracket, DivisionRoute::none, ScalingRoute::none, FractionRoute::none}},
    {"TieOfTheIntegerDigitsRounding", 0x403F, 0x8AC7230489E809C6u, no_width, -1, kd,
     {IntegerRoute::bracket, DivisionRoute::none, ScalingRoute::none, FractionRoute::none,
      typical_text}},
    {"LargeDoubleSettledHalfwayDown", DOUBLE(3.5984030964483255e+303), no_width, -1, kd,
     {halfway ? IntegerRoute::bracket : IntegerRoute::whole,
      halfway ? DivisionRoute::four_at_once_halfway : DivisionRoute::four_at_once,
      ScalingRoute::none, FractionRoute::none}},
    {"LargeDoubleNeitherBracketSettles", DOUBLE(7.4834949727051395e+307), no_width, -1, kd,
     {IntegerRoute::whole, DivisionRoute::four_at_once, ScalingRoute::none, FractionRoute::none}},
    {"PowerOfTenOnTheBracketsSeam", DOUBLE(1e20), no_width, -1, kd,
     {IntegerRoute::whole, DivisionRoute::steps, ScalingRoute::none, FractionRoute::none}},
    {"ExtendedPowerOfTenAbove2To70", 0x4052, 0x84595161401484A0u, no_width, -1, kd,
     {IntegerRoute::whole, DivisionRoute::four_at_once, ScalingRoute::none, FractionRoute::none}},
    {"AboveTwoTo64LeadingWithTwoNines", DOUBLE(99500000000000000000.0), no_width, -1, kd,
     {IntegerRoute::quotients, DivisionRoute::steps, ScalingRoute::none, FractionRoute::none}},
    {"JustBelowTen", DOUBLE(9.999999999999998), no_width, -1, kd,
     {IntegerRoute::quotients, DivisionRoute::none, ScalingRoute::none, FractionRoute::expansion}},
    {"OneTenth", DOUBLE(0.1), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::at_once, FractionRoute::expansion,
      typical_text}},
    {"TwoToMinus14", DOUBLE(0x1p-14), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::at_once, FractionRoute::expansion,
      typical_text}},
    {"JustBelowTwoToMinus14", DOUBLE(0x1.fffffffffffffp-15), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::bracket, FractionRoute::bracket,
      typical_text}},
    {"SmallDouble", DOUBLE(1e-300), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::bracket, FractionRoute::bracket,
      typical_text}},
    // Five steps scale it, and five of its ten decimals are left: the
    // bracket's digits go into the record of positions for the fixed form.
    {"SmallValueInTheFixedForm", DOUBLE(1.2345e-5), no_width, 10, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::bracket, FractionRoute::bracket}},
    {"SmallDoubleWithTwoDecimals", DOUBLE(1e-300), no_width, 2, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::bracket, FractionRoute::none}},
    // Its 17th and 18th digits, 44, and the rounding's half lie closer
    // than the bracket of 323 steps is wide; half of the chain on, the
    // bracket of the rest settles them.
    {"SmallestSubnormalDoubleOutgrowsItsBracket", DOUBLE(4.9406564584124654e-324), no_width, -1,
     kd,
     {IntegerRoute::none, DivisionRoute::none,
      halfway ? ScalingRoute::bracket_halfway : ScalingRoute::four_at_once,
      halfway ? FractionRoute::bracket : FractionRoute::expansion}},
    // A rounding boundary lies within both brackets, the whole chain's
    // and its second half's.
    {"SmallDoubleNeitherBracketSettles", DOUBLE(6.1640390162734315e-295), no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::four_at_once,
      FractionRoute::expansion}},
    {"ExtendedBelowOneNotADoublesBits", 0x3FF6, 0xC49BA5E353F7CED9u, no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::steps, FractionRoute::expansion}},
    // The nearest value to (0.1 - correction) / 10^30: whether 30 steps
    // or 31 reach the threshold is the steps' own rounding.
    {"SmallOnTheThresholdsEdge", 0x3F98, 0x81CEB32C4B428F94u, no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::four_at_once,
      FractionRoute::expansion}},
    {"ExtendedSubnormal", 0x0000, 0x4000000000000001u, no_width, -1, kd,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::unit,
      FractionRoute::steps_then_exact}},
    {"Fixed4FiveHasMoreDigitsThanTheExpansionTakes", DOUBLE(5.0), no_width, -1,
     real::kind_fixed4,
     {IntegerRoute::whole, DivisionRoute::none, ScalingRoute::none,
      FractionRoute::steps_then_exact}},
    {"Fixed4OneTenth", DOUBLE(0.1), no_width, -1, real::kind_fixed4,
     {IntegerRoute::none, DivisionRoute::none, ScalingRoute::at_once,
      FractionRoute::steps_then_exact}},
};

#undef DOUBLE

INSTANTIATE_TEST_SUITE_P(Routes, FormatRealRoute, ::testing::ValuesIn(route_cases),
                         [](const ::testing::TestParamInfo<RouteCase>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
