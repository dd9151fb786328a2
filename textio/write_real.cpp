/*
 * Formats a real number and passes the text to write_text; both overloads share one template.
 */
#include "textio/write_real.h"

namespace textio {

namespace {

template <typename Real>
void convert_and_write(TextStream& stream, Real value, std::int32_t width, std::int32_t decimals,
                       std::int32_t kind) {
    // write_text tests this too; testing first spares a conversion whose text would be dropped.
    if (io_result != 0) return;
    const platform::CountedString text = real::format_real(value, width, decimals, kind);
    // At width 300, a text already padded to 255 characters gets the other 45 blanks in front
    // here.
    write_text(stream, text, width);
}

}  // namespace

void write_real(TextStream& stream, long double value, std::int32_t width, std::int32_t decimals,
                std::int32_t kind) {
    convert_and_write(stream, value, width, decimals, kind);
}

[[gnu::hot]]
void write_real(TextStream& stream, double value, std::int32_t width, std::int32_t decimals,
                std::int32_t kind) {
    convert_and_write(stream, value, width, decimals, kind);
}

}  // namespace textio
