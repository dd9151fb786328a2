// Hostile or unlucky environments end to end: resource limits, signals
// from other processes, odd arguments. The programs must end as the frame
// says, with their number and status, never killed and never spinning.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "process.h"
#include "report_parse.h"
#include "usage_answer.h"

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
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms()));
    child.send_signal(signo);
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.signal, signo) << strsignal(signo);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(FaultSignals, SentSignal,
                         ::testing::Values(SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGTRAP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(sigabbrev_np(signal.param));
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

// -h and --help give the usage on standard output with status 0; a wrong
// argument gets one line on standard error that says what was wrong, one
// that points to --help, and status 2, and no scenario runs.
TEST(ProbeArguments, HelpAndWhatIsWrongWithAnArgument) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;  // the first line on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{}, 2, "no SCENARIO given"},
        {{"no-such-thing"}, 2, "unknown scenario 'no-such-thing'"},
        {{"halt"}, 2, "halt takes a NUMBER from 0 to 255"},
        {{"halt", "65535"}, 2, "halt takes a NUMBER from 0 to 255, not '65535'"},
        {{"halt", "-1"}, 2, "halt takes a NUMBER from 0 to 255, not '-1'"},
        {{"halt", "x"}, 2, "halt takes a NUMBER from 0 to 255, not 'x'"},
        // Numbers past 32 bits are refused, not cut to their low bits.
        {{"halt", "4294967296"}, 2, "halt takes a NUMBER from 0 to 255, not '4294967296'"},
        {{"halt", "0x100000009"}, 2, "halt takes a NUMBER from 0 to 255, not '0x100000009'"},
        {{"raise", "0x100000000"}, 2, "raise takes a NUMBER, not '0x100000000'"},
        {{"io-error", "0"}, 2, "io-error takes a NUMBER from 1 to 65535, not '0'"},
        {{"io-error", "65536"}, 2, "io-error takes a NUMBER from 1 to 65535, not '65536'"},
        {{"io-error", "4294967295"}, 2,
         "io-error takes a NUMBER from 1 to 65535, not '4294967295'"},
        {{"io-error", "4294967296"}, 2,
         "io-error takes a NUMBER from 1 to 65535, not '4294967296'"},
        {{"halt-chain", "17"}, 2, "halt-chain takes a NUMBER from 1 to 16, not '17'"},
        {{"raise"}, 2, "raise takes a NUMBER"},
        {{"frames", "0"}, 2, "frames takes a NUMBER from 1 to 4294967295, not '0'"},
        {{"frames"}, 2, "frames takes a NUMBER from 1 to 4294967295"},
        {{"--help", "x"}, 2, "--help takes no other argument"},
        {{"-h", "halt"}, 2, "-h takes no other argument"},
        {{"frames", "2", "3"}, 2, "too many arguments: frames takes one NUMBER"},
        {{"div0", "1"}, 2, "too many arguments: div0 takes no NUMBER"},
        {{"--version", "halt"}, 2, "--version takes no other argument"},
        {{"--verbose"}, 2, "unknown option '--verbose'"},
    };
    const e2e::Usage usage = {
        "usage: runtime-probe SCENARIO [NUMBER]\r\n",
        {"  halt NUMBER           ends through halt", "NUMBER from 0 to 255",
         "NUMBER from 1 to 4294967295", "Exit status: ", "2 for a\r\nwrong argument."},
        "runtime-probe",
        "\r\n"};
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(probe, {.args = c.args});
        e2e::expect_usage_answer(r, usage, c.status, "runtime-probe: " + c.error + "\r\n",
                                 c.args.empty() ? "(none)" : c.args[0]);
    }
}

}  // namespace

namespace {

// What a Windows program meets for each kind of standard handle another
// Windows program can give it (through the tests' launcher, as
// CreateProcess with the handles named): no handle at all, an invalid one,
// the NUL device (a character device, so the line goes out at its line end).
TEST(WindowsHandles, AsWindowsGivesThem) {
    if (!e2e::on_windows()) GTEST_SKIP() << "Windows' own handles";
    const std::string launcher = e2e::program("launch-with-handles");
    struct Case {
        const char* in;
        const char* out;
        int status;
        const char* output;  // what reaches the launcher's own standard output
    };
    const Case cases[] = {
        {"null", "inherit", 6, nullptr},       // ReadFile on no handle: error 6
        {"invalid", "inherit", 6, nullptr},
        {"nul", "inherit", 0, "c =  5.000000000000000E+000\r\n"},  // at its end at once
        {"inherit", "null", 101, ""},          // the line cannot be handed over
        {"inherit", "invalid", 101, ""},
        {"inherit", "nul", 0, ""},             // taken by the NUL device
    };
    for (const Case& c : cases) {
        const e2e::Result r =
            e2e::run(launcher, {.args = {c.in, c.out, "inherit", e2e::wine_path(program)}}, "\n");
        EXPECT_EQ(r.exit_status, c.status) << c.in << " " << c.out << ": " << r.err;
        if (c.output != nullptr) {
            EXPECT_EQ(r.out, c.output) << c.in << " " << c.out;
        } else {
            const e2e::Report report = e2e::parse_report(r.out);
            ASSERT_TRUE(report.found) << c.in << ": " << r.out;
            EXPECT_EQ(report.before, line);
            EXPECT_EQ(report.number, 6u);
        }
    }
}

}  // namespace
