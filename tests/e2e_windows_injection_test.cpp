// One answer of service-injector at a time, on Windows: the injector's own
// answers as its trace shows them, which the Windows sweep's verdicts rest
// on, and the run-time's reading of the codes that only Windows gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process.h"
#include "report_parse.h"
#include "service_trace.h"

namespace {

using e2e::Endpoint;
using e2e::InjectedRun;

InjectedRun run(const char* program, const std::vector<std::string>& args,
                const std::vector<std::string>& injection) {
    return e2e::run_injected(program, args, injection, Endpoint::pipe, e2e::patience_ms());
}

// How many WriteFile calls a write of `count` bytes takes when every call
// is halved: each moves half of what is left, a last byte whole.
int halved_calls(std::size_t count) { return count <= 1 ? 1 : 1 + halved_calls(count - count / 2); }

// An answer for one call is given at that call alone; an answer "from that
// call on" (SERVICE:N+) at every later call too. The sweep's persisting
// answers (a disk that stays full, a handle that stays invalid) are only
// what they claim if it does.
TEST(ServiceInjector, AnAnswerFromACallOnMeetsEveryLaterCall) {
    if (!e2e::on_windows()) GTEST_SKIP() << "answers the kernel32 calls of a Windows program";
    const InjectedRun undisturbed = run("hypotenuse", {}, {});
    const InjectedRun once = run("hypotenuse", {}, {"--at", "WriteFile:1", "--short"});
    const InjectedRun onwards = run("hypotenuse", {}, {"--at", "WriteFile:1+", "--short"});
    const std::string line = "c =  5.000000000000000E+000\r\n";
    for (const InjectedRun* r : {&undisturbed, &once, &onwards}) {
        EXPECT_EQ(r->trace.end, "exit 0");
        EXPECT_EQ(r->result.out, line) << "a short transfer is continued";
    }
    EXPECT_FALSE(undisturbed.trace.injected);
    EXPECT_TRUE(once.trace.injected);
    EXPECT_TRUE(onwards.trace.injected);
    // The line goes out in the first WriteFile, the streams' flushes of
    // nothing after it (zero bytes, which halving leaves as they are).
    const int writes = undisturbed.count("WriteFile");
    ASSERT_GE(writes, 1);
    EXPECT_EQ(once.count("WriteFile"), writes + 1) << "one halved call, then the rest in one";
    EXPECT_EQ(onwards.count("WriteFile"), writes - 1 + halved_calls(line.size()))
        << "every call of the line halved";
}

// A failed read or write whose code has no low 16 bits (0, 65536,
// 0x20000000) leaves no trace in the 16-bit I/O result: the device's own
// fault stands for it, the write fault (160) for a write, the read fault
// (161) for a read, never none. Linux gives no such code: every errno has
// a Windows code with low bits of its own.
TEST(WindowsDeviceFault, ACodeWithoutLow16BitsIsTheReadOrWriteFault) {
    if (!e2e::on_windows()) GTEST_SKIP() << "answers the kernel32 calls of a Windows program";
    struct Case {
        const char* service;
        const char* program;
        std::vector<std::string> args;
        unsigned fault;
    };
    // The probe's flush of nothing is its first write, checked at once;
    // hypotenuse's one read is of the line it waits for.
    const Case cases[] = {
        {"WriteFile", "runtime-probe", {"flush-empty"}, 160},
        {"ReadFile", "hypotenuse", {}, 161},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t code : {0u, 65536u, 0x20000000u}) {
            const std::string what = std::string(c.service) + " " + std::to_string(code);
            const InjectedRun r = run(c.program, c.args,
                                      {"--at", std::string(c.service) + ":1", "--error",
                                       std::to_string(code)});
            EXPECT_TRUE(r.trace.injected) << what;
            EXPECT_EQ(r.trace.end, "exit " + std::to_string(c.fault))
                << what << ": " << r.result.out;
            const e2e::Report report = e2e::parse_report(r.result.out);
            EXPECT_TRUE(report.found && report.ends_with_empty_line)
                << what << ": " << r.result.out;
            EXPECT_EQ(report.number, c.fault) << what;
        }
    }
}

}  // namespace
