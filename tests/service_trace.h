// A Windows run under service-injector, and what the injector saw of it:
// the kernel32 services the run called and how often, whether the chosen
// calls came, the processor time it used and how it ended.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "trace_lines.h"

namespace e2e {

struct ServiceTrace {
    std::vector<std::pair<std::string, int>> calls;  // each service and its count
    bool injected = false;
    long cpu_us = -1;
    std::string end;  // "exit N", "ended N" or "timeout"
};

inline ServiceTrace read_service_trace(const std::string& path) {
    ServiceTrace trace;
    for_each_trace_line(path, [&](const std::string& first, std::istringstream& fields,
                                  const std::string& line) {
        if (first == "call") {
            std::string service;
            int count = 0;
            fields >> service >> count;
            trace.calls.emplace_back(service, count);
        } else if (first == "injected") {
            // Bit 0 is the first --at's answer; a second one at the next
            // call may find no next call, and a scenario's own answers
            // follow.
            unsigned mask = 0;
            fields >> mask;
            trace.injected = (mask & 1) != 0;
        } else if (first == "cpu_us") {
            fields >> trace.cpu_us;
        } else {
            trace.end = line;
        }
    });
    return trace;
}

struct InjectedRun {
    Result result;
    ServiceTrace trace;

    // How often the run called `service`.
    int count(const std::string& service) const {
        for (const auto& [name, n] : trace.calls) {
            if (name == service) return n;
        }
        return 0;
    }
};

// Runs the Windows build's `program` (the native build's name of it) with
// `args` under service-injector, with `injection` (its --at and action
// arguments), standard output on `out` and `input` on a pipe. The injector
// ends the program at `timeout_ms`.
inline InjectedRun run_injected(const char* program, const std::vector<std::string>& args,
                                const std::vector<std::string>& injection, Endpoint out,
                                int timeout_ms, const std::string& input = "\n") {
    char path[] = "/tmp/service-trace-XXXXXX";
    close(mkstemp(path));
    std::vector<std::string> injector_args = {"--trace", wine_path(path), "--timeout",
                                              std::to_string(timeout_ms)};
    injector_args.insert(injector_args.end(), injection.begin(), injection.end());
    injector_args.push_back("--");
    injector_args.push_back(wine_path(e2e::program(program)));
    injector_args.insert(injector_args.end(), args.begin(), args.end());
    Child child(e2e::program("service-injector"), {.args = injector_args, .out = out});
    child.write_input(input);
    // The injector ends the program at its time; this one is for the
    // injector itself.
    InjectedRun r = {child.finish(timeout_ms + 20000), read_service_trace(path)};
    unlink(path);
    return r;
}

}  // namespace e2e
