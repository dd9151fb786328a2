// The failure sweeps' judges: whether one disturbed run stayed sound, held
// against the same scenario's undisturbed run. The sweeps make the runs;
// these rules alone give the verdicts, so that a test of their own can
// feed them crafted runs.
#pragma once

#include <sys/syscall.h>

#include <cstring>
#include <string>

#include "process.h"
#include "service_trace.h"
#include "sweep_output.h"

namespace e2e {

// What the Linux sweep did to one run: the system call it met, as the
// undisturbed run made it, and the answer.
struct SystemCallAnswer {
    long number;
    long first_argument;
    std::string data;  // a write's bytes
    bool error;        // an error code, rather than a short transfer or a signal
    // The program must carry on as if nothing had happened: the call is
    // retried, continued or waited for.
    bool benign;
};

// What is wrong with one disturbed run of the Linux sweep, or "" when it is
// sound. `out` is where the scenario's standard output goes.
inline std::string native_run_unsound(Endpoint out, const Result& want,
                                      const Output& undisturbed, const SystemCallAnswer& answer,
                                      const Result& got, long cpu_us) {
    if (got.timed_out) return "no end within 10 s";
    if (got.signal != 0) return std::string("ended by signal ") + sigabbrev_np(got.signal);
    if (cpu_us > 1000000) return "spun: " + std::to_string(cpu_us) + " us";
    if (answer.benign && (got.out != want.out || got.exit_status != want.exit_status)) {
        return "changed what the user sees";
    }
    if (got.exit_status == 0 && (got.out != want.out || want.exit_status != 0)) {
        return "exit status 0 with other output";
    }
    const Output o = read_output(got.out);
    if (!o.well_formed) return "a malformed report";
    if (undisturbed.before.compare(0, o.before.size(), o.before) != 0) {
        return "the program's text is no prefix of the undisturbed run's";
    }
    // Only a write to standard output that was refused may cut anything.
    const bool refused_output_write = answer.number == SYS_write && answer.first_argument == 1 &&
                                      answer.error && !answer.benign;
    if (o.cut) {
        if (!refused_output_write) return "a report cut with no refused write";
        const bool at_hand_over = out == Endpoint::pty
                                      ? got.out.size() >= 2 && got.out.ends_with("\r\n")
                                      : o.report_bytes % 256 == 0;
        if (!at_hand_over) return "a report cut elsewhere than at a refused hand-over";
    }
    const bool refused_report = refused_output_write && !answer.data.empty() &&
                                undisturbed.before.find(answer.data) == std::string::npos;
    if (undisturbed.whole_reports > 0 && o.whole_reports == 0 && !o.cut && !refused_report) {
        return "no report";
    }
    return "";
}

// What the Windows sweep did to one run: the service whose call it
// answered, and how.
struct ServiceAnswer {
    std::string service;
    // The program must carry on as if nothing had happened: the end of
    // the input, a short transfer, the rest of a message to come.
    bool benign;
    // A second answer at the service's next call: a short transfer
    // followed by a refusal within one hand-over, which may cut a report
    // anywhere after the bytes the system took.
    bool refused_next;
};

// Where the Windows scenario's standard output goes, and whether it is
// taken for a character device (the hand-over at each line end).
struct ServiceOutput {
    Endpoint out;
    bool device;
};

// What is wrong with one disturbed run of the Windows sweep, or "" when it
// is sound.
inline std::string windows_run_unsound(const ServiceOutput& s, const InjectedRun& baseline,
                                       const Output& undisturbed, const ServiceAnswer& answer,
                                       const InjectedRun& r) {
    const Result& got = r.result;
    const Result& want = baseline.result;
    const std::string& service = answer.service;
    // Such a run says nothing of the program, and fails all the same
    // (the launcher fails the case too, with what Wine printed).
    if (!got.wine_start_failure.empty()) return got.wine_start_failure;
    if (got.timed_out || r.trace.end == "timeout") return "no end within its time";
    if (r.trace.end.empty()) {
        return "the injector did not finish: status " + std::to_string(got.exit_status);
    }
    if (r.trace.end.rfind("exit ", 0) != 0) {
        return "ended otherwise than by ExitProcess: " + r.trace.end;
    }
    if (r.trace.cpu_us > 5 * baseline.trace.cpu_us + 1000000) {
        return "spun: " + std::to_string(r.trace.cpu_us) + " us";
    }
    if (!got.wine_end_failure.empty()) return got.wine_end_failure;
    if (got.err != want.err) return "wrote to standard error: " + got.err;
    if (answer.benign && (got.out != want.out || got.exit_status != want.exit_status)) {
        return "changed what the user sees";
    }
    if (got.exit_status == 0 && (got.out != want.out || want.exit_status != 0)) {
        return "exit status 0 with other output";
    }
    // Only the probe's own set-up asks for memory (the program's stack is
    // the thread's), and it halts with 3 when it gets none.
    if (service == "VirtualAlloc" && got.exit_status != 3) {
        return "a refused set-up not ended with 3";
    }
    if (service == "ReadFile" && !answer.benign && got.exit_status == 0) {
        return "a failed read ended the run as if the input had ended";
    }
    if (s.out == Endpoint::dev_null) return "";
    const Output o = read_output(got.out);
    if (!o.well_formed) return "a malformed report";
    if (undisturbed.before.compare(0, o.before.size(), o.before) != 0) {
        return "the program's text is no prefix of the undisturbed run's";
    }
    const bool refused_write = service == "WriteFile" && !answer.benign;
    if (o.cut) {
        if (!refused_write) return "a report cut with no refused write";
        const bool at_hand_over = s.device ? got.out.ends_with("\r\n") : o.report_bytes % 256 == 0;
        if (!at_hand_over && !answer.refused_next) {
            return "a report cut elsewhere than at a refused hand-over";
        }
    }
    // A refused write or a missing output handle may take the report with
    // it; a refused set-up ends before the error it would have reported.
    const bool report_may_go =
        refused_write || service == "GetStdHandle" || service == "VirtualAlloc";
    if (undisturbed.whole_reports > 0 && o.whole_reports == 0 && !o.cut && !report_may_go) {
        return "no report";
    }
    return "";
}

}  // namespace e2e
