// The text form of real numbers: a decimal digit generator of this system's
// own, working on the magnitude in 80-bit extended precision. Not a
// shortest-round-trip or correctly rounded printer: its tolerances, digit
// budget and order of steps fix the digits, quirks included.
//
// The engine knows no stream: a value, a width, decimals and a kind in,
// text out, no handle, no io_result and no run-time error. It builds on
// platform/ alone; textio/write_real.h puts its text into a stream.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "textio/real/extended80.h"

namespace textio::real {

// The source type of a real; selects the field width, the digit budget and
// the tolerance of the conversion.
enum RealKind : std::int32_t {
    kind_single = 0,
    kind_double = 1,
    kind_extended = 2,
    kind_int64 = 3,
    kind_fixed4 = 4,  // a 64-bit integer counted in ten-thousandths
    kind_float128 = 5,
};

// The width value that means no width was given.
inline constexpr std::int32_t no_width = -32767;

// The text of `value` in a field of at least `width` characters (blanks in
// front, never beyond 255 characters in all). A negative `decimals` asks for
// the scientific form "d.dddE+xxx" with a sign place; otherwise the fixed
// form with that many decimals, unless the exponent is above 35. Infinities
// are "+Inf" and "-Inf", NaNs "Nan". Pure: reads only its arguments. Runs
// under the program's control word (invalid operation, zero divide and
// overflow unmasked) without raising any of them, for every input.
platform::CountedString format_real(long double value, std::int32_t width,
                                    std::int32_t decimals, std::int32_t kind);

// The same for a value given by its bits, for a caller that holds them
// already (a value read from text, say): the value then need not pass
// through the unit's register and back to be taken apart.
platform::CountedString format_real(const Extended80& bits, std::int32_t width,
                                    std::int32_t decimals, std::int32_t kind);

// The same for a double, widened exactly by its bits: a double's caller
// need not load it into the unit and store it again in the extended
// format, only for the conversion to take that apart.
platform::CountedString format_real(double value, std::int32_t width, std::int32_t decimals,
                                    std::int32_t kind);

}  // namespace textio::real
