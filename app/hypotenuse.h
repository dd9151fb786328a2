#pragma once

namespace app {

// The length of the hypotenuse of the right triangle with these legs. Each
// square is rounded to a double by a store, the sum and the root stay in
// extended precision, and the result is rounded to a double once more. A
// floating-point fault pending from a store is raised at that store.
double hypotenuse(double first_leg, double second_leg);

}  // namespace app
