// A real number's text in a stream: the engine's text (textio/real/)
// written as any other text is.
#pragma once

#include <cstdint>

#include "textio/real/format_real.h"
#include "textio/text_stream.h"

namespace textio {

// Converts and writes with write_text, with the caller's own `width`, so
// that a width above 255 still gives a field of exactly `width` characters.
// Does nothing while io_result is non-zero.
void write_real(TextStream& stream, long double value, std::int32_t width, std::int32_t decimals,
                std::int32_t kind);
void write_real(TextStream& stream, double value, std::int32_t width, std::int32_t decimals,
                std::int32_t kind);

}  // namespace textio
