// A command line for CreateProcess, built from an argument list: each
// argument quoted as the C run-time and the run-time's own splitter read it
// back. Shared by the Windows test programs that start another program.
#pragma once

#include <cstring>
#include <string>

namespace windows_test {

inline void append_argument(std::string& line, const char* argument) {
    if (!line.empty()) line += ' ';
    if (*argument != '\0' && std::strpbrk(argument, " \t\"") == nullptr) {
        line += argument;
        return;
    }
    line += '"';
    int backslashes = 0;
    for (const char* p = argument; *p; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        if (*p == '"') line.append(static_cast<std::size_t>(2 * backslashes + 1), '\\');
        else line.append(static_cast<std::size_t>(backslashes), '\\');
        backslashes = 0;
        line += *p;
    }
    line.append(static_cast<std::size_t>(2 * backslashes), '\\');
    line += '"';
}

// Arguments `first` to `argc - 1` of `argv`, as one command line.
inline std::string command_line(int argc, char** argv, int first) {
    std::string line;
    for (int i = first; i < argc; ++i) append_argument(line, argv[i]);
    return line;
}

}  // namespace windows_test
