// launch-with-handles: starts a Windows program with exactly the standard
// handles a test names, as one Windows program starts another, and ends
// with its exit status. Used only by the tests: under Wine a closed Linux
// descriptor does not reach a program as a missing handle (Wine opens files
// of its own at the lowest free descriptors), while a handle given here
// does, as Windows gives it.
//
//   launch-with-handles IN OUT ERR PROGRAM [ARG...]
//
// IN, OUT and ERR each name a handle: `inherit` (this program's own),
// `null` (no handle at all, 0), `invalid` (INVALID_HANDLE_VALUE) or `nul`
// (the NUL device).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "windows_launch.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "launch-with-handles: %s (error %lu)\n", what, GetLastError());
    std::exit(125);
}

HANDLE handle_for(const char* name, DWORD which) {
    if (std::strcmp(name, "null") == 0) return nullptr;
    if (std::strcmp(name, "invalid") == 0) return INVALID_HANDLE_VALUE;
    HANDLE own;
    if (std::strcmp(name, "inherit") == 0) {
        own = GetStdHandle(which);
    } else if (std::strcmp(name, "nul") == 0) {
        own = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (own == INVALID_HANDLE_VALUE) fail("cannot open NUL");
    } else {
        std::fprintf(stderr, "launch-with-handles: unknown handle '%s'\n", name);
        std::exit(125);
    }
    HANDLE inheritable = nullptr;
    if (!windows_test::inheritable_copy(own, &inheritable)) fail("cannot pass a handle on");
    return inheritable;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: launch-with-handles IN OUT ERR PROGRAM [ARG...]\n");
        return 125;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handle_for(argv[1], STD_INPUT_HANDLE);
    startup.hStdOutput = handle_for(argv[2], STD_OUTPUT_HANDLE);
    startup.hStdError = handle_for(argv[3], STD_ERROR_HANDLE);
    std::string line = windows_test::command_line(argc, argv, 4);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[4], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fail("cannot start the program");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
