// What the Windows test programs that start another program share: its
// command line, built from an argument list with each argument quoted as
// the C run-time and the run-time's own splitter read it back, and the
// handles it is given.
#pragma once

#include <windows.h>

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

// A copy of `own` that the started program inherits: CreateProcess passes
// on only handles marked so. False when the system refuses it.
inline bool inheritable_copy(HANDLE own, HANDLE* copy) {
    return DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS) != 0;
}

}  // namespace windows_test
