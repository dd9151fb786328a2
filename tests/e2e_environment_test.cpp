// Hostile or unlucky environments end to end: resource limits, signals
// from other processes, odd arguments. The programs must end as the frame
// says, with their number and status, never killed and never spinning.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <cstring>
#include <string>

#include "process.h"
#include "report_parse.h"

namespace {

using e2e::Endpoint;

const std::string program = e2e::program(HYPOTENUSE_PATH);
const std::string probe = e2e::program(PROBE_PATH);
const std::string line = "c =  5.000000000000000E+000\r\n";

#define SKIP_UNDER_WINE(why) \
    if (e2e::on_windows()) GTEST_SKIP() << why

TEST(FileSizeLimit, TheRefusedWriteIs101NotADeath) {
    SKIP_UNDER_WINE("resource limits and their signal are Linux's; Wine's own files would "
                    "meet the limit first");
    // The limit lets through a part of the line: the kernel takes what fits,
    // then refuses the rest with EFBIG (and SIGXFSZ).
    for (rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
        const e2e::Result r = e2e::run(
            program, {.out = Endpoint::file, .limits = {{RLIMIT_FSIZE, limit}}}, "\n");
        EXPECT_EQ(r.signal, 0) << "limit " << limit;
        EXPECT_EQ(r.exit_status, 101) << "limit " << limit;
        EXPECT_EQ(r.out, line.substr(0, limit));
    }
}

TEST(NonBlockingInput, AWaitThatCannotBeMadeIsTheReadsError) {
    SKIP_UNDER_WINE("descriptor limits are Linux's; Wine needs descriptors of its own");
    // With no descriptor allowed, poll refuses even one entry (EINVAL): the
    // read fails with that error instead of retrying for ever.
    e2e::Child child(program,
                     {.nonblocking_input = true, .limits = {{RLIMIT_NOFILE, 0}}});
    for (int i = 0; i < 500 && child.running(); ++i) {
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_FALSE(child.running()) << "still running with its input open: a busy wait";
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 87);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, 87u) << "invalid parameter";
    EXPECT_EQ(report.before, line);
}

class SentSignal : public ::testing::TestWithParam<int> {};

TEST_P(SentSignal, TakesItsOwnActionAndIsNoFault) {
    SKIP_UNDER_WINE("under Wine a signal from outside is Wine's own business");
    const int signo = GetParam();
    e2e::Child child(program, {});
    ASSERT_TRUE(child.wait_until_reading(10000));
    child.send_signal(signo);
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.signal, signo) << strsignal(signo);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(FaultSignals, SentSignal,
                         ::testing::Values(SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(ProbeArguments, ComeFromTheProcessNotFromProc) {
    SKIP_UNDER_WINE("on Windows the arguments come from the command line");
    // Three descriptors and no more: nothing can be opened to read them.
    const e2e::Result few =
        e2e::run(probe, {.args = {"halt", "7"}, .limits = {{RLIMIT_NOFILE, 3}}});
    EXPECT_EQ(few.exit_status, 7) << few.out;
    // A program name longer than any buffer for the whole command line.
    const std::string name(6000, 'p');
    const e2e::Result long_name = e2e::run(
        "/bin/bash", {.args = {"-c", "exec -a " + name + " '" + probe + "' halt 7"}});
    EXPECT_EQ(long_name.exit_status, 7) << long_name.out;
}

TEST(ProbeArguments, NumbersOutOfTheScenariosRangeAreRefused) {
    for (const char* number : {"0", "65536", "70000", "4294967295"}) {
        const e2e::Result r = e2e::run(probe, {.args = {"io-error", number}});
        EXPECT_EQ(r.exit_status, 2) << number;
        EXPECT_EQ(r.out.rfind("usage: runtime-probe", 0), 0u) << number;
    }
}

}  // namespace
