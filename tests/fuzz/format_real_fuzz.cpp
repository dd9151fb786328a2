// libFuzzer target: arbitrary 80-bit values, widths, decimals and kinds fed
// to format_real under the program's control word. What must always hold:
// no floating-point fault (invalid operation, zero divide and overflow are
// unmasked, so one would end the run), only the characters the forms use,
// the same bytes on a second call, and the same bytes as the plain
// transcription of the steps. (At most 255 characters: the text's type
// holds no more.)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/x87.h"
#include "textio/real/extended80.h"
#include "textio/real/format_real.h"
#include "reference_format_real.h"

namespace real = textio::real;

namespace {

bool allowed(const platform::CountedString& text) {
    const char* specials[] = {"+Inf", "-Inf", "Nan"};
    int start = 0;
    while (start < text.length && text.bytes[start] == ' ') ++start;
    const std::size_t rest = static_cast<std::size_t>(text.length - start);
    for (const char* s : specials) {
        if (rest == std::strlen(s) && std::memcmp(text.bytes + start, s, rest) == 0) return true;
    }
    for (int i = start; i < text.length; ++i) {
        const char c = text.bytes[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 19) return 0;
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    std::int32_t width, decimals;
    std::memcpy(&significand, data, 8);
    std::memcpy(&sign_exponent, data + 8, 2);
    std::memcpy(&width, data + 10, 4);
    std::memcpy(&decimals, data + 14, 4);
    const std::int32_t kind = data[18] % 6;
    // Keep a few values of each argument frequent.
    if (size > 19 && (data[19] & 1)) width = real::no_width;
    if (size > 19 && (data[19] & 2)) decimals = -1;
    if (size > 19 && (data[19] & 4)) width %= 300;
    if (size > 19 && (data[19] & 8)) decimals %= 30;

    const std::uint16_t saved = platform::x87::control_word();
    platform::x87::reset_fpu();
    const long double value = real::Extended80(sign_exponent, significand).value();
    const platform::CountedString first = real::format_real(value, width, decimals, kind);
    const platform::CountedString second = real::format_real(value, width, decimals, kind);
    const platform::CountedString plain = reference::format_real(value, width, decimals, kind);
    const std::uint16_t status = platform::x87::status_word();
    platform::x87::initialize();
    platform::x87::load_control_word(saved);

    if (!(first == second) || !(first == plain) || !allowed(first) ||
        (status & 0x0D) != 0) {
        __builtin_trap();
    }
    return 0;
}
