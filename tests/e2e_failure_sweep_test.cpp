// Every failure at every point. Each system call that a run makes is, in
// turn, failed with each error code it can really return, cut to a short
// transfer, or met by a signal, and every such run must stay sound:
// - it ends by itself, by no signal, without spinning;
// - it exits with 0 only when its output is the undisturbed run's;
// - a short transfer, an interrupted call or a signal changes nothing;
// - what reaches standard output is the program's text, cut short at most,
//   followed by whole reports; a report ends early only where its own
//   hand-over was refused, at that hand-over (a line on a terminal, a block
//   of 256 bytes elsewhere), and nothing follows it;
// - a run whose undisturbed twin reports an error reports one too, unless
//   the refused write was the report's own.
// The runs are deterministic (same bytes, same addresses), so each is held
// against the same scenario undisturbed, by the judge in sweep_rules.h,
// which judge_tests holds on crafted runs.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "sweep_output.h"
#include "sweep_rules.h"
#include "syscall_trace.h"

namespace {

using e2e::Endpoint;
using e2e::Call;
using e2e::TracedRun;
using e2e::Output;
using e2e::read_output;

const std::string hypotenuse = HYPOTENUSE_PATH;
const std::string probe = PROBE_PATH;

// --- what a run may be done to -----------------------------------------------

struct Action {
    enum Kind { error, shorten, signal } kind;
    int value;
    // Whether the program must carry on as if nothing had happened: the
    // call is retried, continued or waited for.
    bool benign;

    std::vector<std::string> arguments() const {
        switch (kind) {
            case error: return {"--error", std::to_string(value)};
            case shorten: return {"--short"};
            case signal: return {"--signal", std::to_string(value)};
        }
        return {};
    }
    std::string name() const {
        switch (kind) {
            case error: return std::string("error ") + strerrorname_np(value);
            case shorten: return "short transfer";
            case signal: return std::string("signal ") + sigabbrev_np(value);
        }
        return "";
    }
};

constexpr Action fail(int code) { return {Action::error, code, false}; }
constexpr Action waited(int code) { return {Action::error, code, true}; }
constexpr Action shortened = {Action::shorten, 0, true};
// A signal whose action is to be ignored: a blocking call it interrupts is
// restarted, and nothing else may change.
constexpr Action window_changed = {Action::signal, SIGWINCH, true};

// What each call of a run can really meet, for the arguments the run-time
// gives it. The calls that cannot fail for those arguments (signal actions
// and masks, the process's own ids) and the exit only meet the signal.
std::vector<Action> actions_for(long number) {
    switch (number) {
        case SYS_read:
            return {fail(EIO), fail(EBADF), fail(EINVAL), fail(EFAULT), fail(EISDIR),
                    waited(EAGAIN), waited(EINTR), shortened, window_changed};
        case SYS_write:
            return {fail(EIO),    fail(ENOSPC),   fail(EBADF),  fail(EINVAL),
                    fail(EFAULT), fail(EPIPE),    fail(EFBIG),  fail(EDQUOT),
                    fail(EPERM),  waited(EAGAIN), waited(EINTR), shortened,
                    window_changed};
        case SYS_poll: return {waited(EINTR), fail(ENOMEM), fail(EFAULT), window_changed};
        case SYS_fstat:
            return {fail(EBADF), fail(EIO), fail(EFAULT), fail(ENOMEM), fail(EOVERFLOW),
                    window_changed};
        case SYS_mprotect: return {fail(ENOMEM), fail(EACCES), fail(EINVAL), window_changed};
        case SYS_sigaltstack:
            return {fail(ENOMEM), fail(EINVAL), fail(EPERM), fail(EFAULT), window_changed};
        case SYS_close: return {fail(EBADF), fail(EIO), fail(EINTR), window_changed};
        case SYS_process_vm_readv:
            return {fail(EFAULT), fail(ENOMEM), fail(EPERM), fail(ESRCH), window_changed};
        case SYS_exit_group:
        case SYS_rt_sigreturn: return {};  // neither returns
        // mmap and munmap are made only by the probe's own set-up, which
        // halts with 3 when they fail.
        default: return {window_changed};
    }
}

// --- the sweep -----------------------------------------------------------------

struct Scenario {
    const char* name;
    const std::string* program;
    std::vector<std::string> args;
    Endpoint out;
    e2e::TracedInput input = {};
};

std::string syscall_name(long number) {
    static const std::map<long, const char*> names = {
        {SYS_read, "read"},         {SYS_write, "write"},
        {SYS_poll, "poll"},         {SYS_fstat, "fstat"},
        {SYS_mprotect, "mprotect"}, {SYS_sigaltstack, "sigaltstack"},
        {SYS_close, "close"},       {SYS_process_vm_readv, "process_vm_readv"},
        {SYS_getpid, "getpid"},     {SYS_gettid, "gettid"},
        {SYS_tgkill, "tgkill"},     {SYS_rt_sigaction, "rt_sigaction"},
        {SYS_rt_sigprocmask, "rt_sigprocmask"},
    };
    const auto it = names.find(number);
    return it != names.end() ? it->second : "syscall " + std::to_string(number);
}

TracedRun run(const Scenario& s, const std::vector<std::string>& injection) {
    return e2e::run_traced(*s.program, s.args, injection, s.out, 10000, s.input);
}

// Whether the run made its `occurrence`th call `number`, where its injection
// lies.
bool reached(const TracedRun& r, long number, long occurrence) {
    long seen = 0;
    for (const Call& c : r.trace.calls) {
        if (c.number == number && ++seen == occurrence) return true;
    }
    return false;
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FailureSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FailureSweep, EveryRunStaysSound) {
    if (e2e::on_windows()) GTEST_SKIP() << "fails the Linux system calls of a native run";
    Scenario s = GetParam();
    if (!e2e::applies(s.out)) return;
    TracedRun baseline = run(s, {});
    if (s.input.delay_ms > 0) {
        // A disturbed run that the input reaches before its wait makes no
        // poll, and so meets no failure there; the undisturbed one must wait.
        // On a loaded machine the start alone may outlast the delay: the
        // line then comes later, for every run of the scenario.
        const auto waited = [](const TracedRun& r) {
            for (const Call& call : r.trace.calls) {
                if (call.number == SYS_poll) return true;
            }
            return false;
        };
        for (int tries = 0; !waited(baseline) && tries < 3; ++tries) {
            s.input.delay_ms *= 4;
            baseline = run(s, {});
        }
        ASSERT_TRUE(waited(baseline)) << "the program read its input without waiting for it";
    }
    ASSERT_FALSE(baseline.trace.calls.empty()) << "the injector traced nothing";
    const Output undisturbed = read_output(baseline.result.out);
    ASSERT_TRUE(undisturbed.well_formed && !undisturbed.cut) << baseline.result.out;

    std::map<long, long> seen;
    int runs = 0;
    int unsound_runs = 0;
    std::string first_failures;
    for (const Call& call : baseline.trace.calls) {
        const long occurrence = ++seen[call.number];
        for (const Action& action : actions_for(call.number)) {
            std::vector<std::string> injection = {
                "--at", std::to_string(call.number) + ":" + std::to_string(occurrence)};
            for (const std::string& a : action.arguments()) injection.push_back(a);
            TracedRun r = run(s, injection);
            // A run whose chosen call never came met no failure: on a busy
            // machine the line may reach it before its wait, and then it
            // makes no poll. It is made again with a later line; a call
            // never reached fails the case rather than passing unmet.
            Scenario later = s;
            for (int tries = 0; !reached(r, call.number, occurrence) &&
                                later.input.delay_ms > 0 && tries < 3;
                 ++tries) {
                later.input.delay_ms *= 4;
                r = run(later, injection);
            }
            ++runs;
            const std::string why = reached(r, call.number, occurrence)
                                        ? e2e::native_run_unsound(
                                              later.out, baseline.result, undisturbed,
                                              {call.number, call.first_argument, call.data,
                                               action.kind == Action::error, action.benign},
                                              r.result, r.trace.cpu_us)
                                        : "its call was never reached";
            if (why.empty()) continue;
            if (++unsound_runs <= 10) {
                first_failures += "  " + syscall_name(call.number) + " #" +
                                  std::to_string(occurrence) + ", " + action.name() + ": " +
                                  why + "; status " + std::to_string(r.result.exit_status) +
                                  ", output:\n" + r.result.out + "\n";
            }
        }
    }
    std::printf("%s: %d runs, %d unsound\n", s.name, runs, unsound_runs);
    EXPECT_EQ(unsound_runs, 0) << first_failures;
}

const Scenario scenarios[] = {
    {"hypotenuse_pipe", &hypotenuse, {}, Endpoint::pipe},
    {"hypotenuse_file", &hypotenuse, {}, Endpoint::file},
    {"hypotenuse_terminal", &hypotenuse, {}, Endpoint::pty},
    // The line arrives later on a non-blocking pipe: the program waits for
    // it in poll, which may be interrupted.
    {"hypotenuse_nonblocking_input", &hypotenuse, {}, Endpoint::pipe, {true, 100}},
    {"exit_procs_file", &probe, {"exit-procs"}, Endpoint::file},
    {"exit_procs_terminal", &probe, {"exit-procs"}, Endpoint::pty},
    {"halt_chain_terminal", &probe, {"halt-chain", "3"}, Endpoint::pty},
    {"io_error_file", &probe, {"io-error", "2"}, Endpoint::file},
    {"long_report_file", &probe, {"frames", "300"}, Endpoint::file},
    {"long_report_pipe", &probe, {"frames", "300"}, Endpoint::pipe},
    {"long_report_terminal", &probe, {"frames", "300"}, Endpoint::pty},
    {"fault_in_exit_proc_file", &probe, {"fault-in-exit-proc"}, Endpoint::file},
    {"fault_in_exit_proc_terminal", &probe, {"fault-in-exit-proc"}, Endpoint::pty},
    {"recurring_fault_terminal", &probe, {"recurring-fault"}, Endpoint::pty},
    {"recurring_fault_file", &probe, {"recurring-fault"}, Endpoint::file},
    {"null_read_file", &probe, {"null-read"}, Endpoint::file},
    {"fault_in_walk_file", &probe, {"fault-in-walk"}, Endpoint::file},
    {"damaged_frame_file", &probe, {"damaged-frame"}, Endpoint::file},
    {"stack_overflow_file", &probe, {"stack-overflow"}, Endpoint::file},
    {"stack_overflow_terminal", &probe, {"stack-overflow"}, Endpoint::pty},
    {"fdiv0_file", &probe, {"fdiv0"}, Endpoint::file},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, FailureSweep, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& scenario) {
                             return std::string(scenario.param.name);
                         });

}  // namespace
