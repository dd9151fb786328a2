// Every failure at every point, on Windows. Each kernel32 service call that
// a Windows run makes is, in turn, answered by service-injector with each
// failure that the service can really give for the run-time's arguments,
// or with a short transfer, and every such run must stay sound:
// - it ends through the program's own ExitProcess, within its time and
//   without spinning: no unhandled exception ending it, no hang;
// - it exits with 0 only when its output is the undisturbed run's;
// - ReadFile's 109 and a read of nothing (the end of the input), a short
//   transfer and ERROR_MORE_DATA after bytes arrived change nothing a user
//   sees, and no other failed read ends the run with 0;
// - what reaches standard output is the program's text, cut short at most,
//   followed by whole reports; only a refused WriteFile may cut a report,
//   at its hand-over;
// - a run whose undisturbed twin reports an error reports one too, unless
//   a refused WriteFile or a missing output handle took it.
// The runs are deterministic, so each is held against the same scenario
// undisturbed, by the judge in sweep_rules.h, which judge_tests holds on
// crafted runs. For a slower machine, RT_SWEEP_SCENARIOS names the
// scenarios to run (comma-separated), RT_SWEEP_ACTIONS_PER_CALL how many
// of its service's answers each call meets (all by default), and
// RT_SWEEP_TIMEOUT_MS the time a run may take (10,000 ms by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process.h"
#include "sweep_output.h"
#include "sweep_rules.h"

namespace {

using e2e::Endpoint;
using e2e::InjectedRun;
using e2e::Output;
using e2e::read_output;

// --- what a call may be answered with ------------------------------------------

struct Action {
    std::vector<std::string> arguments;  // the injector's, after --at
    bool benign;  // the program must carry on as if nothing had happened
    bool onwards = false;  // the chosen call and every later one
    // A second answer at the next call of the service: a short transfer
    // followed by a refusal within one hand-over, as a disk that fills
    // mid-write gives. The bytes the system took are the program's: the
    // report may be cut after them, anywhere.
    std::vector<std::string> then_next;

    std::string name() const {
        std::string text;
        for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
        if (onwards) text += " onwards";
        for (const std::string& a : then_next) text += " " + a;
        return text;
    }
};

Action fail(std::uint32_t code, const char* value = "0") {
    return {{"--error", std::to_string(code), "--value", value}, false};
}
Action persisting(Action a) {
    a.onwards = true;
    return a;
}
const Action end_of_input = {{"--error", "109"}, true};
const Action shortened = {{"--short"}, true};
// TRUE with nothing moved: for a read, the end of the input; for a write
// of bytes, a handle that takes none.
const Action wrote_nothing = {{"--error", "0", "--value", "1"}, false};
const Action read_nothing = {{"--error", "0", "--value", "1"}, true};
// A message-mode pipe's answer when its message is longer than the buffer:
// the bytes arrived, and the rest follows on the next read.
const Action more_data = {{"--after", "234"}, true};
const Action short_then_refused = {{"--short"}, false, false, {"--error", "112"}};
// A pipe or a file taken for a character device: the per-line hand-over.
const Action as_character_device = {{"--error", "0", "--value", "2"}, false};

// What each service can really answer the run-time's calls with, the
// most telling first (RT_SWEEP_ACTIONS_PER_CALL keeps the first few). The
// others (ExitProcess, GetLastError, the filter's installation) only
// count. Codes whose low 16 bits are 0 (0, 65536, 0x20000000) must still
// read as a failure.
std::vector<Action> actions_for(const std::string& service) {
    if (service == "WriteFile") {
        return {fail(112), shortened, wrote_nothing, short_then_refused, fail(5), fail(6),
                fail(232), fail(109), fail(995), fail(0), fail(65536), fail(0x20000000),
                persisting(fail(112)), persisting(wrote_nothing)};
    }
    if (service == "ReadFile") {
        return {fail(6), end_of_input, more_data, read_nothing, fail(38), fail(995), fail(5),
                shortened, fail(0), fail(65536), fail(0x20000000), persisting(fail(6)),
                persisting(read_nothing)};
    }
    if (service == "GetStdHandle") {
        return {fail(6, "-1"), fail(0, "0"), persisting(fail(6, "-1"))};
    }
    if (service == "GetFileType") {
        return {fail(6), as_character_device, persisting(fail(6)),
                persisting(as_character_device)};
    }
    if (service == "VirtualAlloc") return {fail(8), fail(1455)};
    if (service == "VirtualQuery") return {fail(87), persisting(fail(87))};
    if (service == "SetThreadStackGuarantee") return {fail(87)};
    if (service == "AddVectoredExceptionHandler") return {fail(8)};
    if (service == "ReadProcessMemory") return {fail(299), persisting(fail(299))};
    return {};
}

// How many of each call's answers a run of the sweep makes: all of them,
// unless RT_SWEEP_ACTIONS_PER_CALL says fewer (the emulated i386 target,
// where a run takes seconds).
std::size_t actions_per_call() {
    const char* text = std::getenv("RT_SWEEP_ACTIONS_PER_CALL");
    return text != nullptr && *text != '\0' ? static_cast<std::size_t>(std::atoi(text))
                                            : static_cast<std::size_t>(-1);
}

// --- a run under the injector ------------------------------------------------------

struct Scenario {
    const char* name;
    const char* program;  // the native build's name of it
    std::vector<std::string> args;
    Endpoint out;
    // Answers of the scenario's own, in every run of it, after the sweep's.
    std::vector<std::string> answers;
    // Its output is taken for a character device: each line is handed over
    // at its end.
    bool device = false;
};

int run_timeout_ms() {
    const char* text = std::getenv("RT_SWEEP_TIMEOUT_MS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 10000;
}

InjectedRun run(const Scenario& s, const std::vector<std::string>& injection) {
    std::vector<std::string> answers = injection;
    answers.insert(answers.end(), s.answers.begin(), s.answers.end());
    return e2e::run_injected(s.program, s.args, answers, s.out, run_timeout_ms());
}

bool selected(const Scenario& s) {
    const char* list = std::getenv("RT_SWEEP_SCENARIOS");
    if (list == nullptr || *list == '\0') return true;
    const std::string names = std::string(",") + list + ",";
    return names.find(std::string(",") + s.name + ",") != std::string::npos;
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class WindowsFailureSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(WindowsFailureSweep, EveryRunStaysSound) {
    if (!e2e::on_windows()) GTEST_SKIP() << "answers the kernel32 calls of a Windows program";
    const Scenario& s = GetParam();
    if (!selected(s)) GTEST_SKIP() << "not among RT_SWEEP_SCENARIOS";
    const InjectedRun baseline = run(s, {});
    ASSERT_EQ(baseline.result.wine_start_failure, "");
    ASSERT_EQ(baseline.trace.end.rfind("exit ", 0), 0u) << baseline.trace.end;
    ASSERT_FALSE(baseline.trace.calls.empty()) << "the injector counted nothing";
    const Output undisturbed = read_output(baseline.result.out);
    ASSERT_TRUE(undisturbed.well_formed && !undisturbed.cut) << baseline.result.out;

    int runs = 0;
    int unsound_runs = 0;
    std::string first_failures;
    for (const auto& [service, count] : baseline.trace.calls) {
        for (int occurrence = 1; occurrence <= count; ++occurrence) {
            const std::vector<Action> actions = actions_for(service);
            const std::size_t kept = std::min(actions.size(), actions_per_call());
            for (std::size_t a = 0; a < kept; ++a) {
                const Action& action = actions[a];
                std::vector<std::string> injection = {
                    "--at", service + ":" + std::to_string(occurrence) + (action.onwards ? "+" : "")};
                injection.insert(injection.end(), action.arguments.begin(), action.arguments.end());
                if (!action.then_next.empty()) {
                    injection.push_back("--at");
                    injection.push_back(service + ":" + std::to_string(occurrence + 1));
                    injection.insert(injection.end(), action.then_next.begin(),
                                     action.then_next.end());
                }
                const InjectedRun r = run(s, injection);
                ++runs;
                std::string why = e2e::windows_run_unsound(
                    {s.out, s.device}, baseline, undisturbed,
                    {service, action.benign, !action.then_next.empty()}, r);
                if (why.empty() && !r.trace.injected) why = "the chosen call was never made";
                if (why.empty()) continue;
                if (++unsound_runs <= 10) {
                    first_failures += "  " + service + " #" + std::to_string(occurrence) + ", " +
                                      action.name() + ": " + why + "; status " +
                                      std::to_string(r.result.exit_status) + ", output:\n" +
                                      r.result.out + "\nstandard error:\n" + r.result.err + "\n";
                }
            }
        }
    }
    std::printf("%s: %d runs, %d unsound\n", s.name, runs, unsound_runs);
    EXPECT_EQ(unsound_runs, 0) << first_failures;
}

// A start-up service whose refusal would leave the run without its fault
// path, or its error path without stack, ends the start-up with run-time
// error 203, as a refused program stack does.
TEST(WindowsRefusedStartUp, EndsWithRunTimeError203) {
    if (!e2e::on_windows()) GTEST_SKIP() << "answers the kernel32 calls of a Windows program";
    const Scenario s = {"hypotenuse", "hypotenuse", {}, Endpoint::pipe};
    for (const char* service : {"AddVectoredExceptionHandler", "SetThreadStackGuarantee",
                                "VirtualQuery"}) {
        SCOPED_TRACE(service);
        const InjectedRun r = run(s, {"--at", std::string(service) + ":1", "--error", "8"});
        EXPECT_TRUE(r.trace.injected);
        EXPECT_EQ(r.trace.end, "exit 203");
        const Output o = read_output(r.result.out);
        EXPECT_EQ(o.before, "");
        EXPECT_EQ(o.whole_reports, 1);
        EXPECT_TRUE(r.result.out.starts_with("Runtime error 203 at $")) << r.result.out;
    }
}

// GetFileType answering FILE_TYPE_CHAR from its first call on.
std::vector<std::string> every_handle_a_device() {
    std::vector<std::string> answers = {"--at", "GetFileType:1+"};
    answers.insert(answers.end(), as_character_device.arguments.begin(),
                   as_character_device.arguments.end());
    return answers;
}

const Scenario scenarios[] = {
    {"hypotenuse_pipe", "hypotenuse", {}, Endpoint::pipe},
    {"hypotenuse_file", "hypotenuse", {}, Endpoint::file},
    {"hypotenuse_nul", "hypotenuse", {}, Endpoint::dev_null},
    {"exit_procs_file", "runtime-probe", {"exit-procs"}, Endpoint::file},
    {"halt_chain_file", "runtime-probe", {"halt-chain", "3"}, Endpoint::file},
    {"long_report_file", "runtime-probe", {"frames", "300"}, Endpoint::file},
    {"long_report_pipe", "runtime-probe", {"frames", "300"}, Endpoint::pipe},
    {"recurring_fault_file", "runtime-probe", {"recurring-fault"}, Endpoint::file},
    {"fault_in_exit_proc_file", "runtime-probe", {"fault-in-exit-proc"}, Endpoint::file},
    {"fdiv0_file", "runtime-probe", {"fdiv0"}, Endpoint::file},
    {"null_read_file", "runtime-probe", {"null-read"}, Endpoint::file},
    {"stack_overflow_file", "runtime-probe", {"stack-overflow"}, Endpoint::file},
    {"damaged_frame_file", "runtime-probe", {"damaged-frame"}, Endpoint::file},
    {"fault_in_walk_file", "runtime-probe", {"fault-in-walk"}, Endpoint::file},
    // Every output handle taken for a character device: the text goes out
    // at each line end, and a report shows nine frames.
    {"hypotenuse_pipe_as_device", "hypotenuse", {}, Endpoint::pipe, every_handle_a_device(), true},
    {"long_report_file_as_device", "runtime-probe", {"frames", "300"}, Endpoint::file,
     every_handle_a_device(), true},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowsFailureSweep, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& scenario) {
                             return std::string(scenario.param.name);
                         });

}  // namespace
