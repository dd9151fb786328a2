/*
 * Checks app::hypotenuse at ordinary, very small and very large sides, by value and by the text
 * format_real gives, with overflow unmasked so that a square too big for a double raises SIGFPE.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "app/hypotenuse.h"
#include "fpu_fixture.h"
#include "textio/real/format_real.h"

namespace real = textio::real;

namespace {

std::string text_of(double v) {
    const platform::CountedString s = real::format_real(v, real::no_width, -1, real::kind_double);
    return std::string(s.bytes, s.length);
}

using Hypotenuse = ProgramControlWord;

TEST_F(Hypotenuse, ThreeFourFiveExactlyInEitherOrder) {
    EXPECT_EQ(app::hypotenuse(3.0, 4.0), 5.0);
    EXPECT_EQ(app::hypotenuse(4.0, 3.0), 5.0);
    EXPECT_EQ(text_of(app::hypotenuse(3.0, 4.0)), " 5.000000000000000E+000");
}

TEST_F(Hypotenuse, SquaresThatUnderflowGiveZeroWithoutAFault) {
    EXPECT_EQ(app::hypotenuse(1e-200, 1e-200), 0.0);
}

// Each square is about 1e308 and fits a double, but their sum, 2e308, passes the double maximum of
// about 1.8e308, so it must not be stored as a double before the root.
TEST_F(Hypotenuse, SumBeyondTheDoubleRangeStaysExtended) {
    const double c = app::hypotenuse(1e154, 1e154);
    EXPECT_EQ(text_of(c), " 1.414213562373095E+154");
}

TEST(HypotenuseDeathTest, OverflowOfTheFirstSquareFaultsAtItsStore) {
    EXPECT_EXIT(
        {
            platform::x87::reset_fpu();
            app::hypotenuse(1e200, 1.0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
