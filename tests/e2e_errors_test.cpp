// Run-time errors end to end: the report's bytes and place, the exit
// status, and what the addresses in it point at.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/syscall.h>

#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "process.h"
#include "report_parse.h"

namespace {

using e2e::Endpoint;

const std::string program = e2e::program(HYPOTENUSE_PATH);
const std::string probe = e2e::program(PROBE_PATH);
const std::string line = "c =  5.000000000000000E+000\r\n";

// On Windows the program starts with no standard input handle at all (the
// tests' launcher gives it none), and the read fails with Windows' own 6.
TEST(IoErrors, ClosedInputIsError6AfterTheLine) {
    // Standard error's own failures (its empty flushes fail when it is
    // closed) cannot keep the report from standard output.
    for (Endpoint out : {Endpoint::pipe, Endpoint::file})
    for (Endpoint err : {Endpoint::pipe, Endpoint::closed, Endpoint::dev_full}) {
        const e2e::Result r = e2e::run(program, {.in = Endpoint::closed, .out = out, .err = err});
        EXPECT_EQ(r.exit_status, 6);
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << r.out << " with standard error " << static_cast<int>(err);
        EXPECT_EQ(report.before, line) << "the program's text comes first";
        EXPECT_EQ(report.number, 6u);
        EXPECT_EQ(report.address, report.backtrace);
        ASSERT_EQ(report.frames.size(), 1u) << "main_program's caller only";
        EXPECT_TRUE(report.ends_with_empty_line);
        // The error address is just past the check after the read, in
        // main_program; the frame line is the return into process_entry.
        EXPECT_NE(e2e::function_at(program, report.address).find("main_program"),
                  std::string::npos);
        EXPECT_NE(e2e::function_at(program, report.frames[0]).find("process_entry"),
                  std::string::npos);
        EXPECT_NE(e2e::instructions_at(program, report.address).second.find("call"),
                  std::string::npos)
            << "the instruction before the error address is the call of the check";
    }
}

// On a terminal as on a console under Wine: the line, then the report.
TEST(IoErrors, ClosedInputOnATerminalShowsTheLineBeforeTheReport) {
    e2e::Child child(program, {.in = Endpoint::closed, .out = Endpoint::pty, .err = Endpoint::pty});
    e2e::Result r = child.finish();
    r.out = e2e::drawn(r.out);
    EXPECT_EQ(r.exit_status, 6);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.before, line);
    EXPECT_EQ(report.frames.size(), 1u);
    EXPECT_TRUE(report.ends_with_empty_line);
}

TEST(IoErrors, OutputThatRefusesTheLineEndsWith101) {
    for (Endpoint out : {Endpoint::dev_full, Endpoint::broken_pipe, Endpoint::closed}) {
        const e2e::Result r = e2e::run(program, {.out = out}, "\n");
        EXPECT_EQ(r.signal, 0) << "no death by signal";
        EXPECT_EQ(r.exit_status, 101) << static_cast<int>(out);
    }
}

TEST(IoErrors, TheSameAddressesEveryRun) {
    const e2e::Result a = e2e::run(program, {.in = Endpoint::closed});
    const e2e::Result b = e2e::run(program, {.in = Endpoint::closed});
    EXPECT_EQ(a.out, b.out);
}

struct IoErrorCase {
    const char* number;
    unsigned reported;
    int status;
};

class ProbeIoError : public ::testing::TestWithParam<IoErrorCase> {};

TEST_P(ProbeIoError, ReportsAllBitsAndExitsWithTheLowEight) {
    const IoErrorCase& c = GetParam();
    const e2e::Result r = e2e::run(probe, {.args = {"io-error", c.number}});
    EXPECT_EQ(r.exit_status, c.status);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, c.reported);
    EXPECT_TRUE(report.ends_with_empty_line);
}

const IoErrorCase io_error_cases[] = {
    {"2", 2, 2}, {"101", 101, 101}, {"255", 255, 255}, {"995", 995, 227}, {"65535", 65535, 255},
    // Low 8 bits of zero would be success: a failure never exits with 0.
    {"256", 256, 255}, {"512", 512, 255}, {"65280", 65280, 255}, {"257", 257, 1},
};
void PrintTo(const IoErrorCase& c, std::ostream* os) {
    *os << c.number << " exits with " << c.status;
}

INSTANTIATE_TEST_SUITE_P(Numbers, ProbeIoError, ::testing::ValuesIn(io_error_cases),
                         [](const ::testing::TestParamInfo<IoErrorCase>& error) {
                             return case_names::from_text(::testing::PrintToString(error.param));
                         });

std::size_t frame_lines(Endpoint out, int calls) {
    const e2e::Result r = e2e::run(probe, {.args = {"frames", std::to_string(calls)}, .out = out});
    EXPECT_EQ(r.exit_status, 2);
    const e2e::Report report = e2e::parse_report(r.out);
    EXPECT_TRUE(report.found);
    EXPECT_TRUE(report.ends_with_empty_line) << "a long report arrives whole";
    return report.frames.size();
}

TEST(FrameWalk, RedirectedOneLinePerActiveRoutineUpTo257) {
    // One line per activation of the recursive routine, then one each for
    // the scenario routine that called it and for main_program.
    EXPECT_EQ(frame_lines(Endpoint::pipe, 1), 3u);
    EXPECT_EQ(frame_lines(Endpoint::pipe, 10), 12u);
    EXPECT_EQ(frame_lines(Endpoint::file, 11), 13u);
    EXPECT_EQ(frame_lines(Endpoint::pipe, 254), 256u);
    EXPECT_EQ(frame_lines(Endpoint::pipe, 255), 257u);
    EXPECT_EQ(frame_lines(Endpoint::pipe, 256), 257u);
    EXPECT_EQ(frame_lines(Endpoint::pipe, 300), 257u);
    EXPECT_EQ(frame_lines(Endpoint::file, 1000), 257u);
}

TEST(FrameWalk, NineLinesOnACharacterDevice) {
    if (const char* why = e2e::why_not_here(Endpoint::pty)) GTEST_SKIP() << why;
    EXPECT_EQ(frame_lines(Endpoint::pty, 3), 5u);
    EXPECT_EQ(frame_lines(Endpoint::pty, 7), 9u);
    EXPECT_EQ(frame_lines(Endpoint::pty, 8), 9u);
    EXPECT_EQ(frame_lines(Endpoint::pty, 20), 9u);
    EXPECT_EQ(frame_lines(Endpoint::pty, 1000), 9u);
}

// A recursion that leaves the report only a little of the stack. Past the
// depth at which the recursion itself overflows, the report is of 202,
// raised in the recursion. Just below it the error path's own frames may
// overflow first: then the report is of 202 raised there, and below that
// the failing statement's 2, whose walk may meet the stack's end and go
// on on the reserve. Every report is whole, with its empty line, and one
// of the recursion's failure starts its frame lines at the recursion.
// A run whose error came near the stack's end: its report is whole, after
// no cut line, the statement's 2 or the error path's own 202, with the
// status of its number. The stack probe before a line may overflow and open
// the reserve; that is no error of the program's, and the recorded error
// stays what it was: the line after the head repeats its address, and a 2
// is at the statement's.
void expect_whole_near_the_end(const e2e::Result& r, const e2e::Report& report,
                               std::uint32_t statement, const std::string& name) {
    EXPECT_EQ(r.signal, 0) << name;
    EXPECT_EQ(report.before, "") << name << ": a line cut before the report";
    EXPECT_TRUE(report.ends_with_empty_line) << name << ":\n" << r.out;
    EXPECT_TRUE(report.number == 2 || report.number == 202) << name;
    EXPECT_EQ(report.backtrace, report.address)
        << name << ": the probe's overflow took the place of the recorded error";
    if (report.number == 2) {
        EXPECT_EQ(report.address, statement) << name;
    }
    EXPECT_EQ(r.exit_status, static_cast<int>(report.number & 0xFF)) << name;
}

TEST(FrameWalk, NearTheStacksEndEveryLineIsWhole) {
    if (e2e::on_windows()) {
        GTEST_SKIP() << "each stack overflow takes Wine seconds, and the search for the stack's "
                        "end makes a score of them; StackOverflow.ReportsAndEndsOnEveryHandle "
                        "runs the report after an overflow there";
    }
    const auto report_of = [](int calls) {
        return e2e::parse_report(e2e::run(probe, {.args = {"frames", std::to_string(calls)}}).out);
    };
    // Every frame line of the recursion is its one return address; the
    // failing statement's 2 is at one address, far from the stack's end.
    const e2e::Report far_from_the_end = report_of(5);
    const std::uint32_t recursion = far_from_the_end.frames.at(0);
    const std::uint32_t statement = far_from_the_end.address;
    const auto overflows_in_recursion = [&](int calls) {
        const e2e::Report r = report_of(calls);
        return r.number == 202 &&
               e2e::function_at(probe, r.address).find("recurse_then_fail") != std::string::npos;
    };
    // The fewest calls whose recursion overflows the stack by itself.
    int low = 1, high = 200000;
    ASSERT_TRUE(overflows_in_recursion(high));
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (overflows_in_recursion(middle)) high = middle;
        else low = middle + 1;
    }
    int twos = 0;
    for (int calls = high - 150; calls <= high + 4; ++calls) {
        const e2e::Result r = e2e::run(probe, {.args = {"frames", std::to_string(calls)}});
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << calls;
        expect_whole_near_the_end(r, report, statement, std::to_string(calls) + " calls");
        EXPECT_EQ(report.frames.size(), 257u) << calls << " calls: the walk goes on";
        if (calls >= high) {
            EXPECT_EQ(report.number, 202u) << calls;
        }
        if (report.number == 2 || calls >= high) {
            EXPECT_EQ(report.frames.at(0), recursion)
                << calls << " calls: the walk starts elsewhere than at the recursion";
        }
        twos += report.number == 2;
    }
    EXPECT_GT(twos, 0) << "the window reaches below the error path's overflows";
}

// The same reach in a few runs, on every target: an I/O error with a few
// kilobytes of the stack left, where the probe before a report line
// overflows and opens the reserve, or the error path's own frames overflow
// first. The stack's usable end differs by target (Windows keeps its
// guarantee and guard page above the bottom), so the search finds the
// least room in which the error path reports the statement's 2, then
// tries the rooms just around it. Every report is whole, the status is
// its number, and a 2 is the statement's, at the statement's address.
// The window holds both ends: a room where the error path reports the 2,
// and one where it meets the stack's end itself (202), so the scenario is
// known to reach that end.
TEST(FrameWalk, AnErrorNearTheStacksEndReportsWhole) {
    const auto run_with_room = [](int room) {
        return e2e::run(probe, {.args = {"error-near-stack-end", std::to_string(room)}});
    };
    const e2e::Report far = e2e::parse_report(run_with_room(131072).out);
    ASSERT_EQ(far.number, 2u);
    const auto reports_two = [&](int room) {
        return e2e::parse_report(run_with_room(room).out).number == 2;
    };
    int low = 256, high = 131072;
    while (high - low > 256) {
        const int middle = low + (high - low) / 2;
        if (reports_two(middle)) high = middle;
        else low = middle;
    }
    int twos = 0;
    int overflows = 0;
    for (int room = high - 1024; room <= high + 9216; room += 512) {
        const e2e::Result r = run_with_room(std::max(room, 256));
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << room << ": " << r.out;
        expect_whole_near_the_end(r, report, far.address, "room " + std::to_string(room));
        twos += report.number == 2;
        overflows += report.number == 202;
    }
    EXPECT_GT(twos, 0) << "some rooms leave the error path enough";
    EXPECT_GT(overflows, 0) << "no room reaches the stack's end: the search settled at "
                            << high << " bytes";
}

TEST(FrameWalk, AllFrameLinesOfTheRecursionAreItsReturnAddress) {
    const e2e::Result r = e2e::run(probe, {.args = {"frames", "5"}});
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_EQ(report.frames.size(), 7u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(report.frames[i], report.frames[0]);
    EXPECT_NE(e2e::function_at(probe, report.frames[0]).find("recurse_then_fail"),
              std::string::npos);
    EXPECT_NE(e2e::function_at(probe, report.frames[6]).find("process_entry"), std::string::npos);
}

TEST(FrameWalk, DamagedChainEndsTheWalkOnly) {
    const e2e::Result r = e2e::run(probe, {.args = {"damaged-frame"}});
    EXPECT_EQ(r.exit_status, 2) << "the first error's status";
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, 2u);
    EXPECT_EQ(report.frames.size(), 1u) << "the line before the damaged frame stays";
    EXPECT_TRUE(report.ends_with_empty_line);
}

TEST(FrameWalk, NullReturnAddressGivesNoFrameLines) {
    const e2e::Result r = e2e::run(probe, {.args = {"null-return"}});
    EXPECT_EQ(r.exit_status, 2);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_TRUE(report.frames.empty());
    EXPECT_TRUE(report.ends_with_empty_line);
}

// A flush with nothing waiting hands the handle zero bytes, which the
// system takes without moving any: that is no failure, unlike a write of
// some bytes that moves none.
TEST(IoErrors, AFlushWithNothingWaitingIsNoError) {
    for (Endpoint out : {Endpoint::pipe, Endpoint::file, Endpoint::pty, Endpoint::dev_null}) {
        if (!e2e::applies(out)) continue;
        const e2e::Result r = e2e::run(probe, {.args = {"flush-empty"}, .out = out});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 0) << r.out;
        if (out != Endpoint::dev_null) {
            EXPECT_EQ(r.out, "flushed nothing\r\n");
        }
    }
}

// The flush with nothing waiting is still a write, of zero bytes: on a
// closed output it fails with 6, an invalid handle, and the check after it
// reports that.
TEST(IoErrors, AFlushWithNothingWaitingStillReachesTheHandle) {
    const e2e::Result r = e2e::run(probe, {.args = {"flush-empty"}, .out = Endpoint::closed});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 6);
}

TEST(Report, AFailedReportWriteKeepsTheFirstStatus) {
    for (Endpoint out : {Endpoint::pipe, Endpoint::pty, Endpoint::dev_full}) {
        if (!e2e::applies(out)) continue;
        const e2e::Result r = e2e::run(probe, {.args = {"report-write-fails"}, .out = out});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
    }
    for (Endpoint out : {Endpoint::dev_full, Endpoint::broken_pipe, Endpoint::closed}) {
        const e2e::Result r = e2e::run(probe, {.args = {"io-error", "2"}, .out = out});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 2);
    }
}

TEST(Frame, HaltRunsTheWholeShutDown) {
    const e2e::Result r = e2e::run(probe, {.args = {"halt", "7"}});
    EXPECT_EQ(r.exit_status, 7);
    EXPECT_EQ(r.out, "halting\r\n") << "flushed at shut-down, no report";
}

// Each exit procedure runs once, in order, the second's halt included; and
// they start with a cleared I/O result, so a failure that the main program
// left unchecked does not keep them from writing.
TEST(Frame, ExitProceduresRunOnceEachInOrder) {
    const std::string procedures = "exit procedure 1\r\nexit procedure 2\r\nexit procedure 3\r\n";
    for (const auto& [scenario, before] : {std::pair<const char*, const char*>{
                                               "exit-procs", "main program done\r\n"},
                                           {"exit-procs-after-failure", ""}}) {
        const e2e::Result r = e2e::run(probe, {.args = {scenario}});
        EXPECT_EQ(r.exit_status, 9) << scenario;
        EXPECT_EQ(r.out, before + procedures) << scenario;
    }
}

}  // namespace

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

TEST(StartUp, BadStreamModeIs102AtTheOpeningCall) {
    const e2e::Result r = e2e::run(probe, {.args = {"bad-mode"}});
    EXPECT_EQ(r.exit_status, 102);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, 102u);
    // A return address: the call before it is the last instruction of
    // open_standard_stream, so the address itself may lie past its end.
    EXPECT_NE(e2e::function_at(probe, report.address - 1).find("open_standard_stream"),
              std::string::npos);
}

TEST(StartUp, TooLittleAddressSpaceForTheStackKeepsTheProgramFromStarting) {
    if (e2e::on_windows()) {
        GTEST_SKIP() << "the address-space limit is set through the shell's ulimit";
    }
    // The program's stack is part of its image, as an executable's header
    // sizes it on Windows: where the address space cannot hold it, the
    // system refuses the program before its first instruction, so there is
    // neither a line nor a report. A modest limit holds it.
    const auto under_limit = [](const char* kib) {
        const std::string command = std::string("ulimit -v ") + kib + " && exec '" + program + "'";
        return e2e::run("/bin/sh", {.args = {"-c", command}}, "\n");
    };
    const e2e::Result refused = under_limit("400");
    EXPECT_EQ(refused.out, "");
    // The kernel kills the process it could not finish loading; one that
    // gives up earlier leaves the shell to report the failed exec.
    EXPECT_TRUE(refused.signal != 0 || refused.exit_status != 0);

    const e2e::Result ran = under_limit("2048");
    EXPECT_EQ(ran.out, "c =  5.000000000000000E+000\r\n");
    EXPECT_EQ(ran.exit_status, 0);
}

TEST(ShutDown, AFaultInAnExitProcedureIsReportedOnce) {
    const e2e::Result r = e2e::run(probe, {.args = {"fault-in-exit-proc"}});
    EXPECT_EQ(r.exit_status, 216);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.before, "main program done\r\nexit procedure faults\r\n");
    EXPECT_EQ(count_of(r.out, "Runtime error"), 1u);
}

// Re-entering shut-down is bounded against a failure that recurs, not
// against a chain that moves on: each procedure of a chain that ends the
// program runs once, while one that reinstalls itself and faults runs
// eight times, then the report.
TEST(ShutDown, TheBoundOnReEntryCutsOnlyARecurringFailure) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // what each procedure says
        std::size_t runs;
        int status;
    };
    const Case cases[] = {
        {{"halt-chain", "12"}, "exit procedure ", 12, 12},
        {{"halt-chain", "16"}, "exit procedure ", 16, 16},
        {{"recurring-fault"}, "recurring fault\r\n", 8, 216},
    };
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(probe, {.args = c.args});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, c.status) << c.args[0];
        EXPECT_EQ(count_of(r.out, c.line), c.runs) << r.out;
        if (c.args[0] == "halt-chain") {
            std::string expected = "main program done\r\n";
            for (std::size_t i = 1; i <= c.runs; ++i) {
                expected += "exit procedure " + std::to_string(i) + "\r\n";
            }
            EXPECT_EQ(r.out, expected) << "in order, each once, no report";
        } else {
            EXPECT_EQ(count_of(r.out, "Runtime error 216"), 1u);
        }
    }
}

// One system call of a run fails (through the tests' ptrace injector), and
// the run answers as it should:
// - a write that failed where nobody checked it (in an exit procedure) does
//   not keep a later fault from its report, on a terminal as on a file;
// - a refused block of a long report loses the rest of the report, and no
//   piece of it follows;
// - a refused signal stack is a refused program stack: 203 with its report;
// - a stack overflow whose reserve the system will not open is still 202,
//   reported from the signal stack, never an end by the signal.
TEST(InjectedFailure, IsAnsweredSoundly) {
    if (e2e::on_windows()) GTEST_SKIP() << "fails a Linux system call of the run";
    struct Case {
        long call;  // the system call
        const char* occurrence;  // its Nth call, or with '+' that one and every later one
        const char* error;
        std::vector<std::string> args;
        Endpoint out;
        int status;
        bool report;  // whole, with its empty line
        const char* before;  // what comes before the report, or all of the output
        bool reaches_entry = false;  // the report's frames run out at process_entry's
    };
    const Case cases[] = {
        {SYS_write, "2", "5", {"fault-in-exit-proc"}, Endpoint::pty, 216, true,
         "main program done\r\n"},
        {SYS_write, "1", "5", {"fault-in-exit-proc"}, Endpoint::file, 216, true, ""},
        {SYS_write, "1", "5", {"frames", "300"}, Endpoint::file, 2, false, ""},
        {SYS_write, "1", "28", {"frames", "300"}, Endpoint::pipe, 2, false, ""},
        {SYS_sigaltstack, "1", "12", {"stack-overflow"}, Endpoint::file, 203, true, ""},
        // The first mprotect lays the guard; the next ones would open the
        // reserve.
        {SYS_mprotect, "2+", "12", {"stack-overflow"}, Endpoint::file, 202, true, ""},
        {SYS_mprotect, "2+", "13", {"stack-overflow"}, Endpoint::pipe, 202, true, ""},
        {SYS_mprotect, "2+", "12", {"stack-overflow"}, Endpoint::pty, 202, true, ""},
        // With the reserve refused for good the error path runs on the
        // signal stack: a recursion of few large frames has a report short
        // enough to reach the program's outermost frames, which must be
        // intact (on a terminal the report shows nine frames only).
        {SYS_mprotect, "2+", "12", {"large-frame-overflow"}, Endpoint::file, 202, true, "", true},
        {SYS_mprotect, "2+", "12", {"large-frame-overflow"}, Endpoint::pty, 202, true, ""},
        {SYS_mprotect, "2+", "12", {"large-frame-overflow"}, Endpoint::pipe, 202, true, "", true},
    };
    for (const Case& c : cases) {
        if (!e2e::applies(c.out)) continue;
        const std::string at = std::to_string(c.call) + ":" + c.occurrence;
        std::vector<std::string> args = {"--at", at, "--error", c.error, "--", probe};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::Result r = e2e::run(INJECTOR_PATH, {.args = args, .out = c.out});
        const std::string name = c.args[0] + " with call " + at + " failing";
        EXPECT_EQ(r.signal, 0) << name;
        EXPECT_EQ(r.exit_status, c.status) << name << ": " << r.err;
        const e2e::Report report = e2e::parse_report(r.out);
        EXPECT_EQ(report.found, c.report) << name << ": " << r.out;
        if (c.report) {
            EXPECT_EQ(report.before, c.before) << name;
            EXPECT_EQ(report.number, static_cast<unsigned>(c.status)) << name;
            EXPECT_TRUE(report.ends_with_empty_line) << name;
            if (c.reaches_entry) {
                ASSERT_FALSE(report.frames.empty()) << name;
                EXPECT_LT(report.frames.size(), 257u) << name << ": the walk ran out by itself";
                EXPECT_NE(e2e::function_at(probe, report.frames.back()).find("process_entry"),
                          std::string::npos)
                    << name << ": " << r.out;
                EXPECT_NE(e2e::function_at(probe, report.frames.at(report.frames.size() - 2))
                              .find("main_program"),
                          std::string::npos)
                    << name << ": " << r.out;
            }
        } else {
            EXPECT_EQ(r.out, c.before) << name;
        }
    }
}

TEST(ShutDown, AReportLongerThanItsBufferFollowsTheProgramsTextWhole) {
    // The report of a fault in a nested shut-down walks through every entry
    // of it: far more than std_out's 256 bytes, handed over as it fills,
    // while the program's own text waits in `output` for the same handle.
    for (Endpoint out : {Endpoint::pipe, Endpoint::file, Endpoint::pty}) {
        if (!e2e::applies(out)) continue;
        const e2e::Result r = e2e::run(probe, {.args = {"recurring-fault"}, .out = out});
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << r.out;
        std::string eight;
        for (int i = 0; i < 8; ++i) eight += "recurring fault\r\n";
        EXPECT_EQ(report.before, eight) << static_cast<int>(out);
        EXPECT_EQ(report.frames.size() > 20, out != Endpoint::pty) << "nine lines on a terminal";
        EXPECT_TRUE(report.ends_with_empty_line) << r.out;
    }
}

}  // namespace
