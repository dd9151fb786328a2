// The failure sweeps' judges on crafted runs: a run's output read back
// into the program's text and whole reports, and each rule of the two
// sweeps' verdicts met by a run that only that rule refuses. A sweep
// whose judge lost a rule would pass every run that rule exists for.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <csignal>
#include <string>
#include <vector>

#include "sweep_output.h"
#include "sweep_rules.h"

namespace {

using e2e::Endpoint;
using e2e::InjectedRun;
using e2e::Output;
using e2e::Result;

// The text is 29 bytes long, CR and LF included. Cases below put report bytes behind it, and their
// offsets count from the report's own first byte, not from the start of the output.
const std::string line = "c =  5.000000000000000E+000\r\n";
// A report as the run-time writes it: the error address twice, then a
// frame.
const std::string report = "Runtime error 2 at $0041B3A7\r\n  $0041B3A7\r\n  $00419981\r\n\r\n";
// A failed read's report: a general failure (31) is the I/O result 162.
const std::string read_report =
    "Runtime error 162 at $0040027A\r\n  $0040027A\r\n  $00402403\r\n\r\n";
// A report longer than a stream's block of 256 bytes, and its first block.
const std::string long_report = [] {
    std::string text = "Runtime error 2 at $0041B3A7\r\n  $0041B3A7\r\n";
    for (int i = 0; i < 30; ++i) text += "  $0041B3B1\r\n";
    return text + "\r\n";
}();

// --- the output read back --------------------------------------------------------

TEST(SweepOutput, ReadsTheTextThenWholeReportsThenACut) {
    // `whole_reports` counts the reports that reach their empty line, and `cut` tells that the
    // output stops inside one. Both can be set at once, when a whole report is followed by the
    // start of another.
    struct Case {
        const char* what;
        std::string text;
        std::string before;
        int whole_reports;
        bool cut;
    };
    // The offsets follow from the report's 58 bytes: 30 for the head, 13 for each of its two frame
    // lines, 2 for the empty line. 29 stops between the head's CR and LF, 40 after the seventh
    // digit of the first frame line, and 57 before the last LF. With a single byte missing, the
    // report still counts as cut and not as whole.
    const Case cases[] = {
        {"the program's text alone", line, line, 0, false},
        {"nothing", "", "", 0, false},
        {"a report after the text", line + report, line, 1, false},
        {"a report alone", report, "", 1, false},
        {"two reports", report + read_report, "", 2, false},
        {"a whole report, then one cut in its head", report + "Runtime error 2 at $004", "", 1,
         true},
        {"a report cut in a frame line", line + report.substr(0, 40), line, 0, true},
        {"a report cut before its empty line", report.substr(0, report.size() - 2), "", 0, true},
        {"a report cut between the CR and the LF of its empty line",
         report.substr(0, report.size() - 1), "", 0, true},
        {"a report cut after its head's CR", report.substr(0, 29), "", 0, true},
    };
    for (const Case& c : cases) {
        const Output o = e2e::read_output(c.text);
        // A cut output is well formed all the same. Stopping early and holding bytes that no
        // report has are separate findings, and the verdicts below answer them differently.
        EXPECT_TRUE(o.well_formed) << c.what;
        EXPECT_EQ(o.before, c.before) << c.what;
        EXPECT_EQ(o.whole_reports, c.whole_reports) << c.what;
        EXPECT_EQ(o.cut, c.cut) << c.what;
        // The bytes of a cut report count too: a whole report of 58 bytes and 23 bytes of a second
        // one give 81.
        EXPECT_EQ(o.report_bytes, c.text.size() - c.before.size()) << c.what;
    }
}

TEST(SweepOutput, AnythingElseAfterTheFirstReportIsMalformed) {
    struct Case {
        const char* what;
        std::string text;
    };
    // In these cases the output goes on past the fault, which tells them from a cut. The last one
    // shows the border: a second report that just stops in its address is a cut, but a line end
    // after `$00` makes it malformed. In the `Z` case the 40 bytes end after seven digits, so `Z`
    // stands where the eighth belongs.
    const Case cases[] = {
        {"a number without digits", "Runtime error  at $0041B3A7\r\n  $0041B3A7\r\n\r\n"},
        {"a number of letters", "Runtime error x at $0041B3A7\r\n  $0041B3A7\r\n\r\n"},
        {"G in an address", "Runtime error 2 at $0041G3A7\r\n  $0041G3A7\r\n\r\n"},
        {"Z in a frame line", report.substr(0, 40) + "Z\r\n\r\n"},
        {"a lower-case hexadecimal digit", "Runtime error 2 at $0041b3a7\r\n  $0041b3a7\r\n\r\n"},
        {"an address of seven digits", "Runtime error 2 at $041B3A7\r\n  $041B3A7\r\n\r\n"},
        {"a line end without its CR", "Runtime error 2 at $0041B3A7\n  $0041B3A7\n\n"},
        {"text after a frame line", report.substr(0, report.size() - 2) + line},
        {"the program's text after a report", report + line},
        {"a second report broken off by a line end", report + "Runtime error 5 at $00\r\n"},
    };
    for (const Case& c : cases) {
        // What the other fields hold for a malformed output is left open here, so a judge has to
        // look at this flag before it uses them.
        EXPECT_FALSE(e2e::read_output(c.text).well_formed) << c.what;
    }
}

// --- the Linux sweep's verdict --------------------------------------------------------

Result ran(const std::string& out, int status) {
    // The signal and the time-out keep their defaults. A run that ended in one of those ways is
    // built from this one with status -1 and the field set afterwards.
    Result r;
    r.out = out;
    r.exit_status = status;
    return r;
}

// The last flag separates this from `retried_call`. Here it is false: the program was told of a
// real failure and may report it, so another output and status can be sound.
e2e::SystemCallAnswer failed_call(long number, long first_argument = 0, std::string data = "") {
    return {number, first_argument, data, true, false};
}
// With the last flag true the program is expected to carry on as if nothing had happened, so a
// difference in text or in status alone is refused.
e2e::SystemCallAnswer retried_call(long number) { return {number, 0, "", true, true}; }

TEST(NativeSweepJudge, EachRuleRefusesTheRunItIsFor) {
    const Result hypotenuse = ran(line, 0);
    const Result reporting = ran(line + report, 2);
    // The text is complete, so the signal is what this run can be refused for.
    const Result ended_by_signal = [] {
        Result r = ran(line, -1);
        r.signal = SIGSEGV;
        return r;
    }();
    const Result timed_out = [] {
        Result r = ran("", -1);
        r.timed_out = true;
        return r;
    }();
    const Result reporting_long = ran(line + long_report, 2);
    // `want` is the undisturbed run, `answer` the changed call, `got` the run under judgement. An
    // empty `verdict` means that the run is sound.
    struct Case {
        const char* what;
        Endpoint out;
        Result want;
        e2e::SystemCallAnswer answer;
        Result got;
        long cpu_us;
        std::string verdict;
    };
    // Sound and refused runs stand in pairs that differ in one point. A cut at byte 256 passes
    // when the refused write offered the bytes from 256 on, while one at 250 does not. On a
    // terminal the unit is the line: with the 13 bytes from 30 refused, a cut at 30 passes and one
    // at 35 does not. A refused write to descriptor 2 excuses no cut. A missing report is excused
    // when the refused write carried the report, not when it carried the program's text.
    const Case cases[] = {
        {"an interrupted read that changed nothing", Endpoint::pipe, hypotenuse,
         retried_call(SYS_read), hypotenuse, 1000, ""},
        // poll's EINTR taken for a failure: the read reports it, on a run
        // that ends with a status of its own, no report lost, no status 0.
        {"an interrupted wait that became an error", Endpoint::pipe, hypotenuse,
         retried_call(SYS_poll), ran(line + read_report, 162), 1000, "changed what the user sees"},
        {"a short transfer that changed only the status", Endpoint::pipe, hypotenuse,
         retried_call(SYS_write), ran(line, 101), 1000, "changed what the user sees"},
        {"no end", Endpoint::pipe, hypotenuse, failed_call(SYS_read), timed_out, 1000,
         "no end within 10 s"},
        {"an end by a signal", Endpoint::pipe, hypotenuse, failed_call(SYS_read), ended_by_signal,
         1000, "ended by signal SEGV"},
        {"a spin", Endpoint::pipe, hypotenuse, failed_call(SYS_read), ran(line + read_report, 162),
         1000001, "spun: 1000001 us"},
        {"status 0 with the text cut", Endpoint::file, hypotenuse, failed_call(SYS_write, 1, line),
         ran("", 0), 1000, "exit status 0 with other output"},
        {"status 0 where the undisturbed run reported", Endpoint::file, reporting,
         failed_call(SYS_fstat), ran(line + report, 0), 1000, "exit status 0 with other output"},
        {"a failed read reported", Endpoint::pipe, hypotenuse, failed_call(SYS_read),
         ran(line + read_report, 162), 1000, ""},
        {"a malformed report", Endpoint::pipe, hypotenuse, failed_call(SYS_read),
         ran(line + "Runtime error 162 at $0040G27A\r\n", 162), 1000, "a malformed report"},
        {"other text", Endpoint::pipe, hypotenuse, failed_call(SYS_read),
         ran("c =  6" + read_report, 162), 1000,
         "the program's text is no prefix of the undisturbed run's"},
        {"a report cut with no refused write", Endpoint::file, reporting, failed_call(SYS_read),
         ran(line + report.substr(0, 20), 2), 1000, "a report cut with no refused write"},
        {"a report cut by a refused write to standard error", Endpoint::file, reporting,
         failed_call(SYS_write, 2, report), ran(line + report.substr(0, 20), 2), 1000,
         "a report cut with no refused write"},
        {"a report cut at a refused block", Endpoint::file, reporting_long,
         failed_call(SYS_write, 1, long_report.substr(256)),
         ran(line + long_report.substr(0, 256), 2), 1000, ""},
        {"a report cut inside a refused block", Endpoint::file, reporting_long,
         failed_call(SYS_write, 1, long_report.substr(256)),
         ran(line + long_report.substr(0, 250), 2), 1000,
         "a report cut elsewhere than at a refused hand-over"},
        {"a report cut at a refused line on a terminal", Endpoint::pty, reporting,
         failed_call(SYS_write, 1, report.substr(30, 13)), ran(line + report.substr(0, 30), 2),
         1000, ""},
        {"a report cut inside a line on a terminal", Endpoint::pty, reporting,
         failed_call(SYS_write, 1, report.substr(30, 13)), ran(line + report.substr(0, 35), 2),
         1000, "a report cut elsewhere than at a refused hand-over"},
        // The error's status, and nothing of the text lost: only the
        // missing report tells.
        {"no report", Endpoint::file, ran(report, 2), failed_call(SYS_fstat), ran("", 2), 1000,
         "no report"},
        {"no report after a refused write of the program's text", Endpoint::file, reporting,
         failed_call(SYS_write, 1, line), ran("", 2), 1000, "no report"},
        {"no report after its own write was refused", Endpoint::file, reporting,
         failed_call(SYS_write, 1, report), ran(line, 2), 1000, ""},
    };
    for (const Case& c : cases) {
        const Output undisturbed = e2e::read_output(c.want.out);
        // The judge takes the undisturbed output as its measure, so a crafted `want` must itself
        // be whole. A failure here ends the test, while the check below lets the remaining cases
        // run.
        ASSERT_TRUE(undisturbed.well_formed && !undisturbed.cut) << c.what;
        // The verdict is compared as a whole string, so a run refused by some other rule fails the
        // case as well.
        EXPECT_EQ(e2e::native_run_unsound(c.out, c.want, undisturbed, c.answer, c.got, c.cpu_us),
                  c.verdict)
            << c.what;
    }
}

// --- the Windows sweep's verdict -------------------------------------------------------

InjectedRun injected(const std::string& out, int status, std::string end = "",
                     long cpu_us = 20000) {
    InjectedRun r;
    r.result = ran(out, status);
    // Without an explicit `end` the trace agrees with the status, for example "exit 2". An empty
    // `end` can't be asked for through this argument, as it is replaced.
    r.trace.end = end.empty() ? "exit " + std::to_string(status) : end;
    r.trace.cpu_us = cpu_us;
    // This is set on the undisturbed runs as well, so no case here turns on it.
    r.trace.injected = true;
    return r;
}

// The program was told that the service failed. The third flag is false as well; the filling-disk
// case sets it for a write that took part of its bytes before it failed.
e2e::ServiceAnswer refused(const char* service) { return {service, false, false}; }
// The service succeeded with less than was asked, such as an end of input or a short write. The
// run must then match the undisturbed one.
e2e::ServiceAnswer carried_on(const char* service) { return {service, true, false}; }

TEST(WindowsSweepJudge, EachRuleRefusesTheRunItIsFor) {
    const e2e::ServiceOutput pipe = {Endpoint::pipe, false};
    const e2e::ServiceOutput file = {Endpoint::file, false};
    // The endpoint is still a pipe; the second field makes the judge apply the line rule, under
    // which a cut at byte 30 of the report passes and one at 35 is refused.
    const e2e::ServiceOutput device = {Endpoint::pipe, true};
    const e2e::ServiceOutput nul = {Endpoint::dev_null, false};
    const InjectedRun hypotenuse = injected(line, 0);
    const InjectedRun reporting = injected(line + report, 2);
    // Text and status equal the undisturbed run's, so the bytes on standard error are the sole
    // reason to refuse it.
    const InjectedRun wrote_error = [] {
        InjectedRun r = injected(line, 0);
        r.result.err = "err:seh:setup_exception stack overflow\n";
        return r;
    }();
    const InjectedRun reporting_long = injected(line + long_report, 2);
    struct Case {
        const char* what;
        e2e::ServiceOutput out;
        InjectedRun want;
        e2e::ServiceAnswer answer;
        InjectedRun got;
        std::string verdict;
    };
    // The time limit depends on the undisturbed run: 5 * 20000 + 1000000 = 1100000 us passes, and
    // one more is refused. The statuses -1073741819 and 3221225477 are the same 32 bits read as
    // signed and as unsigned. A refused `VirtualAlloc` must end with 3, so even a run equal to the
    // undisturbed one is refused. On NUL a broken report passes, since no output is expected to be
    // seen there.
    const Case cases[] = {
        {"the end of the input that changed nothing", pipe, hypotenuse, carried_on("ReadFile"),
         hypotenuse, ""},
        // A failed read taken for the end of the input: the same text, the
        // same status 0, which only this rule refuses.
        {"a failed read that ended the run with 0", pipe, hypotenuse, refused("ReadFile"),
         hypotenuse, "a failed read ended the run as if the input had ended"},
        {"a failed read reported", pipe, hypotenuse, refused("ReadFile"),
         injected(line + read_report, 162), ""},
        {"a short write that lost bytes", pipe, hypotenuse, carried_on("WriteFile"),
         injected(line.substr(0, 10), 101), "changed what the user sees"},
        {"no end", pipe, hypotenuse, refused("WriteFile"), injected("", 124, "timeout"),
         "no end within its time"},
        {"no end that the test saw", pipe, hypotenuse, refused("WriteFile"),
         [] {
             // The trace says "exit -1" here, so the judge has to look at the test's own time-out
             // too and not just at a trace that ends in "timeout".
             InjectedRun r = injected("", -1);
             r.result.timed_out = true;
             return r;
         }(),
         "no end within its time"},
        {"an injector that did not finish", pipe, hypotenuse, refused("WriteFile"),
         [] {
             // The end is cleared after the call because `injected` would turn an empty argument
             // into "exit 1", which reads as a finished run.
             InjectedRun r = injected("", 1);
             r.trace.end = "";
             return r;
         }(),
         "the injector did not finish: status 1"},
        {"an unhandled exception", pipe, hypotenuse, refused("WriteFile"),
         injected("", -1073741819, "ended 3221225477"),
         "ended otherwise than by ExitProcess: ended 3221225477"},
        {"a spin", pipe, hypotenuse, refused("WriteFile"), injected("", 101, "", 1100001),
         "spun: 1100001 us"},
        {"as long as five undisturbed runs and a second", pipe, hypotenuse, refused("WriteFile"),
         injected("", 101, "", 1100000), ""},
        {"standard error written", pipe, hypotenuse, refused("WriteFile"), wrote_error,
         "wrote to standard error: err:seh:setup_exception stack overflow\n"},
        {"status 0 with the text cut", pipe, hypotenuse, refused("WriteFile"), injected("", 0),
         "exit status 0 with other output"},
        {"a refused set-up that went on", file, reporting, refused("VirtualAlloc"),
         injected(line + report, 2), "a refused set-up not ended with 3"},
        {"a refused set-up ended with 3", file, reporting, refused("VirtualAlloc"),
         injected("", 3), ""},
        {"anything on NUL", nul, injected("", 2), refused("GetFileType"),
         injected("Runtime error", 2), ""},
        {"a malformed report", file, reporting, refused("GetFileType"),
         injected(line + "Runtime error 2 at $0041b3a7\r\n", 2), "a malformed report"},
        {"other text", file, reporting, refused("GetFileType"), injected("x" + report, 2),
         "the program's text is no prefix of the undisturbed run's"},
        {"a report cut with no refused write", file, reporting, refused("GetFileType"),
         injected(line + report.substr(0, 20), 2), "a report cut with no refused write"},
        {"a report cut at a refused block", file, reporting_long, refused("WriteFile"),
         injected(line + long_report.substr(0, 256), 2), ""},
        {"a report cut inside a refused block", file, reporting_long, refused("WriteFile"),
         injected(line + long_report.substr(0, 250), 2),
         "a report cut elsewhere than at a refused hand-over"},
        {"a report cut after the bytes a filling disk took", file, reporting_long,
         {"WriteFile", false, true}, injected(line + long_report.substr(0, 250), 2), ""},
        {"a report cut at a line end on a device", device, reporting, refused("WriteFile"),
         injected(line + report.substr(0, 30), 2), ""},
        {"a report cut inside a line on a device", device, reporting, refused("WriteFile"),
         injected(line + report.substr(0, 35), 2),
         "a report cut elsewhere than at a refused hand-over"},
        {"no report", file, reporting, refused("GetFileType"), injected(line, 2), "no report"},
        {"no report after a refused write", file, reporting, refused("WriteFile"),
         injected(line, 2), ""},
        {"no report without an output handle", file, reporting, refused("GetStdHandle"),
         injected("", 2), ""},
    };
    for (const Case& c : cases) {
        const Output undisturbed = e2e::read_output(c.want.result.out);
        // The same precondition as in the Linux test: a malformed or cut `want` would make the
        // verdicts below meaningless.
        ASSERT_TRUE(undisturbed.well_formed && !undisturbed.cut) << c.what;
        EXPECT_EQ(e2e::windows_run_unsound(c.out, c.want, undisturbed, c.answer, c.got), c.verdict)
            << c.what;
    }
}

}  // namespace
