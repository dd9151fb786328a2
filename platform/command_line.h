// Windows keeps a process's command line as one text; the programs read it
// as arguments. Kept apart from the Windows backend so that the rules can
// be tested on any system.
#pragma once

#include <cstddef>

namespace platform {

// Splits `line` by the system's rules into arguments, each followed by a
// zero byte: white space separates arguments, double quotes group, and
// backslashes are literal except before a quote, where 2n of them give n
// and leave the quote to group, and 2n+1 give n and a literal quote.
// The first `skip` arguments are split but not written (a program name of
// any length, say). Writes at most `capacity` bytes and returns the count
// written.
inline std::size_t split_command_line(const char* line, char* destination, std::size_t capacity,
                                      std::size_t skip = 0) {
    std::size_t n = 0;
    std::size_t argument = 0;
    auto put = [&](char c) {
        if (argument >= skip && n < capacity) destination[n++] = c;
    };
    auto separator = [](char c) { return c == ' ' || c == '\t'; };
    const char* p = line;
    while (*p != '\0') {
        while (separator(*p)) ++p;
        if (*p == '\0') break;
        bool quoted = false;
        while (*p != '\0' && (quoted || !separator(*p))) {
            std::size_t slashes = 0;
            while (*p == '\\') ++slashes, ++p;
            if (*p == '"') {
                for (std::size_t i = 0; i < slashes / 2; ++i) put('\\');
                if (slashes % 2 == 1) {
                    put('"');
                } else {
                    quoted = !quoted;
                }
                ++p;
            } else {
                for (std::size_t i = 0; i < slashes; ++i) put('\\');
                if (*p != '\0' && (quoted || !separator(*p))) put(*p++);
            }
        }
        put('\0');
        ++argument;
    }
    return n;
}

}  // namespace platform
