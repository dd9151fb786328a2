// The real-number text form as a plain transcription of its steps, to check
// the run-time's faster format_real against.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "textio/real/extended80.h"
#include "textio/real/format_real.h"

namespace reference {

platform::CountedString format_real(long double value, std::int32_t width,
                                    std::int32_t decimals, std::int32_t kind);

}  // namespace reference
