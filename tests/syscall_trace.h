// A run under syscall-injector, and what the injector saw of it: its system
// calls in order, with the first argument and a write's bytes, or the pages
// it ran code in, and the processor time it used.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "trace_lines.h"

namespace e2e {

struct Call {
    long number;
    long first_argument;
    std::string data;  // a write's bytes
};

// A page of code that a run ran, and the first instruction it ran there.
struct CodePage {
    unsigned long long page;
    unsigned long long first_run;
};

struct Trace {
    std::vector<Call> calls;
    std::vector<CodePage> code_pages;  // with --code-pages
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
    for_each_trace_line(path, [&](const std::string& first, std::istringstream& fields,
                                  const std::string&) {
        if (first == "cpu_us") {
            fields >> trace.cpu_us;
            return;
        }
        if (first == "page") {
            CodePage page = {0, 0};
            fields >> page.page >> page.first_run;
            trace.code_pages.push_back(page);
            return;
        }
        Call call = {std::stol(first), 0, ""};
        std::string hex;
        fields >> call.first_argument >> hex;
        call.data = unhex(hex);
        trace.calls.push_back(call);
    });
    return trace;
}

struct TracedRun {
    Result result;
    Trace trace;
};

// How the line of input reaches a traced run: on a pipe left O_NONBLOCK, and
// `delay_ms` after the start, so that the program meets an empty input and
// waits for it.
struct TracedInput {
    bool nonblocking = false;
    int delay_ms = 0;
};

// Runs `program` under the injector, with `injection` (its --at and action
// arguments, --code-pages, or none), standard output on `out` and one line
// of input.
inline TracedRun run_traced(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& injection, Endpoint out,
                            int timeout_ms = 20000, TracedInput input = {}) {
    char path[] = "/tmp/trace-XXXXXX";
    close(mkstemp(path));
    std::vector<std::string> injector_args = {"--trace", path};
    injector_args.insert(injector_args.end(), injection.begin(), injection.end());
    injector_args.push_back("--");
    injector_args.push_back(program);
    injector_args.insert(injector_args.end(), args.begin(), args.end());
    Child child(INJECTOR_PATH,
                {.args = injector_args, .out = out, .nonblocking_input = input.nonblocking});
    if (input.delay_ms > 0) usleep(static_cast<useconds_t>(input.delay_ms) * 1000);
    child.write_input("\n");
    TracedRun r = {child.finish(timeout_ms), read_trace(path)};
    unlink(path);
    return r;
}

}  // namespace e2e
