// format-real: answers lines "VALUE WIDTH DECIMALS KIND" on standard input
// with the text of format_real between square brackets, one line each.
//
// VALUE is a decimal number read as a double (correctly rounded; inf, -inf,
// nan and -0 too) and widened exactly, or 0x and 20 hexadecimal digits of
// the raw 80-bit value: 4 for sign and exponent, then 16 for the
// significand. A malformed line is named on standard error and ends the run
// with status 1, after the lines before it have been answered.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "app/frame.h"
#include "textio/extended80.h"
#include "textio/real_text.h"

namespace {

constexpr std::size_t max_line = 1000;

bool parse_hex80(const char* text, long double* value) {
    if (std::strlen(text) != 22) return false;
    std::uint64_t parts[2] = {0, 0};
    for (int i = 0; i < 20; ++i) {
        const char c = text[2 + i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        std::uint64_t& part = i < 4 ? parts[0] : parts[1];
        part = (part << 4) | static_cast<std::uint64_t>(digit);
    }
    *value = textio::Extended80(static_cast<std::uint16_t>(parts[0]), parts[1]).value();
    return true;
}

bool parse_value(const char* text, long double* value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return parse_hex80(text, value);
    // Only the forms of a decimal number and the named specials; strtod
    // alone would also take hexadecimal floats and "infinity" spellings.
    for (const char* p = text; *p; ++p) {
        if (!std::strchr("0123456789+-.eEinfaINFA", *p)) return false;
    }
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    // A double that is itself a signalling NaN would fault when widened
    // under the program's control word; strtod gives only quiet ones.
    *value = d;
    return true;
}

bool parse_int(const char* text, std::int32_t* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<std::int32_t>(v);
    return true;
}

// Splits on blanks and tabs; false unless there are exactly `count` fields.
bool split(char* line, char** fields, int count) {
    int found = 0;
    char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        if (found == count) return false;
        fields[found++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (*p) *p++ = '\0';
    }
    return found == count;
}

int fail(unsigned long line_number, const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "format-real: line %lu: %s\n", line_number, why);
    return 1;
}

}  // namespace

int main() {
#if defined(_WIN32)
    // Lines end in a line feed alone on every system.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    app::reset_fpu();
    static char line[max_line + 2];
    unsigned long line_number = 0;
    for (;;) {
        std::size_t length = 0;
        int c;
        bool too_long = false;
        while ((c = std::getchar()) != EOF && c != '\n') {
            if (length < max_line + 1) line[length++] = static_cast<char>(c);
            else too_long = true;
        }
        if (c == EOF && length == 0) break;
        ++line_number;
        if (length > max_line || too_long) return fail(line_number, "line longer than 1000 bytes");
        if (length > 0 && line[length - 1] == '\r') --length;
        line[length] = '\0';

        char* fields[4];
        if (!split(line, fields, 4)) {
            return fail(line_number, "expected VALUE WIDTH DECIMALS KIND");
        }
        long double value;
        std::int32_t width, decimals, kind;
        if (!parse_value(fields[0], &value)) return fail(line_number, "bad VALUE");
        if (!parse_int(fields[1], &width)) return fail(line_number, "bad WIDTH");
        if (!parse_int(fields[2], &decimals)) return fail(line_number, "bad DECIMALS");
        if (!parse_int(fields[3], &kind) || kind < 0 || kind > 5) {
            return fail(line_number, "KIND must be 0 to 5");
        }
        const textio::CountedString text = textio::format_real(value, width, decimals, kind);
        std::putchar('[');
        std::fwrite(text.bytes, 1, text.length, stdout);
        std::fputs("]\n", stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
