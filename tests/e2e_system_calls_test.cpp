// The system calls of a whole run, as the system sees them: start-up
// installs the fault path and the program stack before it asks what the
// standard handles are, and shut-down hands the four output streams over in
// their order, a write of zero bytes for each empty one, and neither reads
// nor closes standard input again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process.h"
#include "syscall_trace.h"

namespace {

using e2e::Call;
using e2e::Endpoint;

const std::string program = HYPOTENUSE_PATH;
const std::string line = "c =  5.000000000000000E+000\r\n";

std::vector<Call> calls_of_a_run(Endpoint out) {
    const e2e::TracedRun r = e2e::run_traced(program, {}, {}, out);
    EXPECT_EQ(r.result.exit_status, 0);
    EXPECT_EQ(r.result.out, line);
    return r.trace.calls;
}

std::size_t first(const std::vector<Call>& calls, long number, long first_argument) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].number == number && calls[i].first_argument == first_argument) return i;
    }
    return calls.size();
}

// What a call shows of itself in a failure's message.
std::string shown(const Call& c) {
    return std::to_string(c.number) + "(" + std::to_string(c.first_argument) + ", \"" + c.data +
           "\")";
}

TEST(SystemCalls, StartUpInstallsTheFaultPathBeforeTheStreamsOpen) {
    if (e2e::on_windows()) GTEST_SKIP() << "traces Linux's system calls";
    const std::vector<Call> calls = calls_of_a_run(Endpoint::pipe);
    const std::size_t filter = first(calls, SYS_rt_sigaction, SIGSEGV);
    const std::size_t output_type = first(calls, SYS_fstat, 1);
    const std::size_t error_type = first(calls, SYS_fstat, 2);
    ASSERT_LT(error_type, calls.size());
    EXPECT_LT(filter, output_type) << "the filter is in force before the streams open";
    std::size_t guard = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].number == SYS_mprotect) guard = std::min(guard, i);
    }
    EXPECT_LT(guard, output_type) << "the program's stack is made before the streams open";
    EXPECT_EQ(first(calls, SYS_fstat, 0), calls.size()) << "standard input's type is never asked";
    EXPECT_EQ(output_type + 1, error_type) << "each output handle's type is asked once, in order";
}

TEST(SystemCalls, ShutDownHandsOverTheFourOutputStreamsInOrder) {
    if (e2e::on_windows()) GTEST_SKIP() << "traces Linux's system calls";
    struct Case {
        Endpoint out;
        std::vector<std::string> after_the_read;  // "fd:bytes" of each write, then "exit"
    };
    const Case cases[] = {
        // output (the line), err_output, std_out, std_err.
        {Endpoint::pipe, {"1:" + line, "2:", "1:", "2:", "exit"}},
        {Endpoint::file, {"1:" + line, "2:", "1:", "2:", "exit"}},
        // On a terminal the line went out at its line end, before the read.
        {Endpoint::pty, {"1:", "2:", "1:", "2:", "exit"}},
    };
    for (const Case& c : cases) {
        if (!e2e::applies(c.out)) continue;
        const std::vector<Call> calls = calls_of_a_run(c.out);
        const std::size_t read = first(calls, SYS_read, 0);
        ASSERT_LT(read, calls.size());
        std::vector<std::string> got;
        std::string all;
        for (std::size_t i = read + 1; i < calls.size(); ++i) {
            const Call& call = calls[i];
            all += shown(call) + " ";
            if (call.number == SYS_write) {
                got.push_back(std::to_string(call.first_argument) + ":" + call.data);
            } else if (call.number == SYS_exit_group) {
                got.push_back("exit");
            } else {
                got.push_back("another call: " + shown(call));
            }
        }
        EXPECT_EQ(got, c.after_the_read) << static_cast<int>(c.out) << ": " << all;
        if (c.out == Endpoint::pty) {
            EXPECT_EQ(first(calls, SYS_write, 1), read - 1) << "the line, just before the wait";
            EXPECT_EQ(calls[read - 1].data, line);
        }
        EXPECT_EQ(first(calls, SYS_close, 0), calls.size()) << "standard input is never closed";
    }
}

}  // namespace
