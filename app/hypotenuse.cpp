/*
 * Takes the root of the summed squares: 9 + 16 gives 5.
 */
#include "app/hypotenuse.h"

#include "platform/x87.h"

namespace app {

[[gnu::hot]] double hypotenuse(double first_leg, double second_leg) {
    using platform::x87::store_double;
    // The stored square must fit a double, so legs beyond about 1.3e154 overflow.
    first_leg = store_double(static_cast<long double>(first_leg) * first_leg);
    second_leg = store_double(static_cast<long double>(second_leg) * second_leg);
    // Widening one operand makes the whole addition extended.
    const long double sum = static_cast<long double>(second_leg) + first_leg;
    return store_double(platform::x87::square_root(sum));
}

}  // namespace app
