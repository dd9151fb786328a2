// What a disturbed run left on standard output: the program's own text,
// then whole error reports, the last perhaps cut short. The failure sweeps
// hold it against the same run undisturbed.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

// How far a text follows a pattern from `pos`: '#' stands for one or more
// decimal digits, '%' for one upper-case hexadecimal digit.
enum class Follows { whole, cut, no };

inline Follows follow(const std::string& text, std::size_t& pos, const char* pattern) {
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (pos == text.size()) return Follows::cut;
        const char c = text[pos];
        if (*p == '#') {
            if (c < '0' || c > '9') return Follows::no;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (*p == '%' ? !hex : c != *p) return Follows::no;
        ++pos;
    }
    return Follows::whole;
}

struct Output {
    std::string before;     // the program's own text, before any report
    int whole_reports = 0;  // reports with their empty line
    bool cut = false;       // the last report ends early
    bool well_formed = true;
    std::size_t report_bytes = 0;
};

inline Output read_output(const std::string& out) {
    Output o;
    std::size_t pos = out.find("Runtime error ");
    o.before = out.substr(0, pos);
    if (pos == std::string::npos) return o;
    o.report_bytes = out.size() - pos;
    while (pos < out.size()) {
        Follows f = follow(out, pos, "Runtime error # at $%%%%%%%%\r\n  $%%%%%%%%\r\n");
        while (f == Follows::whole) {
            if (out.compare(pos, 2, "\r\n") == 0) {
                pos += 2;
                break;
            }
            f = follow(out, pos, "  $%%%%%%%%\r\n");
            if (f == Follows::no && out.compare(pos, std::string::npos, "\r") == 0) {
                f = Follows::cut;
            }
        }
        if (f == Follows::no) {
            o.well_formed = false;
            return o;
        }
        if (f == Follows::cut) {
            o.cut = true;
            return o;
        }
        ++o.whole_reports;
    }
    return o;
}

}  // namespace e2e
