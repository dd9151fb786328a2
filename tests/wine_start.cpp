#include "wine_start.h"

#include <cctype>
#include <string_view>

namespace e2e {
namespace {

// What follows "wine: " in each message that Wine prints only when it ends
// before the program's first instruction.
constexpr std::string_view start_failures[] = {
    // The loader's heap (its program break, which the kernel places at
    // random when address randomisation is on) covers 0x7ffe0000, the
    // shared user data page: printed as an error of the "virtual" channel.
    "failed to map the shared user data",
    // The executable cannot be opened, or Wine's own start-up program
    // cannot be run in its place.
    "failed to open ",
    "failed to start ",
    "failed to load start.exe",
    // The loader finds no system library to run the program with.
    "could not load ntdll.so",
    "__wine_main function not found",
    "failed to create main module for ",
    "could not load kernel32.dll",
    "could not find BaseThreadInitThunk",
};

// `line` without the prefix Wine's debug output gives a message: a thread's
// number and a colon, then the class, channel and function
// ("0024:err:virtual:virtual_alloc_first_teb "); either may be missing.
std::string_view message_of(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
        ++digits;
    }
    if (digits > 0 && digits < line.size() && line[digits] == ':') line.remove_prefix(digits + 1);
    for (std::string_view kind : {"err:", "fixme:", "warn:", "trace:"}) {
        if (!line.starts_with(kind)) continue;
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) line.remove_prefix(space + 1);
        break;
    }
    return line;
}

bool says_start_failed(std::string_view line) {
    std::string_view message = message_of(line);
    constexpr std::string_view wine = "wine: ";
    if (!message.starts_with(wine)) return false;
    message.remove_prefix(wine.size());
    for (std::string_view failure : start_failures) {
        if (message.starts_with(failure)) return true;
    }
    return false;
}

bool says_end_failed(std::string_view line) {
    return line.starts_with("wine client error:") ||
           line.starts_with("Inconsistency detected by ld.so: ");
}

// The lines of `err` that `says` accepts (without their line end), each
// with its line feed.
std::string lines_where(const std::string& err, bool (*says)(std::string_view)) {
    std::string lines;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string_view line(err.data() + start, end - start);
        std::string_view text = line;
        if (text.ends_with('\n')) text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (says(text)) {
            lines += line;
            if (!line.ends_with('\n')) lines += '\n';
        }
        start = end;
    }
    return lines;
}

}  // namespace

std::string wine_start_failure_lines(const std::string& err) {
    return lines_where(err, says_start_failed);
}

std::string wine_end_failure_lines(const std::string& err) {
    return lines_where(err, says_end_failed);
}

std::string wine_end_verdict(const std::string& err) {
    if (wine_end_failure_lines(err).empty()) return "";
    return "Wine itself failed as the run ended, after the program ran: the error output (and "
           "a status of 127 from its loader's check) is Wine's, not the program's; Wine "
           "printed:\n" +
           err;
}

std::string wine_start_verdict(int exit_status, const std::string& out, const std::string& err) {
    const std::string lines = wine_start_failure_lines(err);
    if (lines.empty()) return "";
    return "Wine ended this run before the program started, so it says nothing of the "
           "program (status " +
           std::to_string(exit_status) + ", " + std::to_string(out.size()) +
           " bytes of output); Wine printed:\n" + err;
}

}  // namespace e2e
