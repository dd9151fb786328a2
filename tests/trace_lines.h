// The injectors' traces are lines of words, the first naming what the
// line tells.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace e2e {

// Calls `take(first, rest, line)` for each line of the trace at `path`:
// its first word, a stream of the words after it, and the whole line.
template <typename Take>
void for_each_trace_line(const std::string& path, Take&& take) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        take(first, fields, line);
    }
}

}  // namespace e2e
