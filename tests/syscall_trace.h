// What syscall-injector saw of a run: its system calls in order, with the
// first argument and a write's bytes, and the processor time it used.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct Call {
    long number;
    long first_argument;
    std::string data;  // a write's bytes
};

struct Trace {
    std::vector<Call> calls;
    long cpu_us = -1;
};

inline std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

inline Trace read_trace(const std::string& path) {
    Trace trace;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "cpu_us") {
            fields >> trace.cpu_us;
            continue;
        }
        Call call = {std::stol(first), 0, ""};
        std::string hex;
        fields >> call.first_argument >> hex;
        call.data = unhex(hex);
        trace.calls.push_back(call);
    }
    return trace;
}

}  // namespace e2e
