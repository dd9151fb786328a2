// Reading an error report back from a program's output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// Filled in the order parse_report reads the text. With `found` false, `before` may still be set:
// the phrase "Runtime error " appeared but the two head lines did not match.
struct Report {
    bool found = false;
    std::string before;  // output that came before the report
    unsigned number = 0;
    std::uint32_t address = 0;
    std::uint32_t backtrace = 0;  // the second line's address
    std::vector<std::uint32_t> frames;
    bool ends_with_empty_line = false;
};

inline Report parse_report(const std::string& out) {
    Report r;
    const std::size_t start = out.find("Runtime error ");
    if (start == std::string::npos) return r;
    r.before = out.substr(0, start);
    static const std::regex head(R"(^Runtime error (\d+) at \$([0-9A-F]{8})\r\n  \$([0-9A-F]{8})\r\n)");
    std::smatch m;
    // A named string, because the match results hold iterators into it until the suffix is copied
    // out.
    const std::string rest = out.substr(start);
    if (!std::regex_search(rest, m, head)) return r;
    r.found = true;
    r.number = static_cast<unsigned>(std::stoul(m[1]));
    r.address = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
    r.backtrace = static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16));
    std::string tail = m.suffix();
    static const std::regex frame(R"(^  \$([0-9A-F]{8})\r\n)");
    while (std::regex_search(tail, m, frame)) {
        r.frames.push_back(static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)));
        // The suffix refers to `tail` itself; converting it to a string copies it before the
        // assignment replaces `tail`.
        tail = m.suffix();
    }
    // True only if exactly one CR LF is left: a missing empty line or any later output gives
    // false.
    r.ends_with_empty_line = tail == "\r\n";
    return r;
}

// What a command prints on its standard output.
inline std::string command_output(const std::string& command) {
    std::string out;
    // The deleter runs pclose on return, which waits for the command; its exit status is dropped.
    // If popen fails, the result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

inline std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The function (and the functions inlined into it) that a code address of
// `binary` lies in.
inline std::string function_at(const std::string& binary, std::uint32_t address) {
    return command_output(binary_tool("addr2line") + " -f -i -C -e '" + binary + "' " + hex(address));
}

// The disassembly line of the instruction at `address`, and of the one
// before it.
inline std::pair<std::string, std::string> instructions_at(const std::string& binary,
                                                           std::uint32_t address) {
    // The window reaches back 64 bytes to take in the preceding instruction: 0x401040 gives
    // 0x401000 to 0x401048. Addresses up to 64 start at 0, since the unsigned subtraction could
    // wrap.
    const std::string listing =
        command_output(binary_tool("objdump") + " -d --no-show-raw-insn '" + binary + "' --start-address=" +
                       hex(address > 64 ? address - 64 : 0) + " --stop-address=" + hex(address + 8));
    std::string previous, line, current;
    char key[32];
    // objdump prints addresses in lower case without leading zeros, so 0x00401A2B is sought as "
    // 401a2b:".
    std::snprintf(key, sizeof key, "  %x:", address);
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t end = listing.find('\n', pos);
        if (end == std::string::npos) end = listing.size();
        line = listing.substr(pos, end - pos);
        pos = end + 1;
        if (line.find(key) != std::string::npos) return {line, previous};
        // Instruction lines have a tab after the colon; symbol headings do not, so they never
        // become `previous`.
        if (line.find(":\t") != std::string::npos) previous = line;
    }
    return {"", previous};
}

}  // namespace e2e
