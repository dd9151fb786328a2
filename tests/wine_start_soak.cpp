// wine-start-soak: starts one Windows program many times under Wine through
// the end-to-end tests' launcher, several runs at once, and counts how the
// runs ended: like the first run (the program's own result), ended by Wine
// before the program started, failed by Wine as it ended after the program
// ran (both by Wine's own words), or otherwise. Wine's
// words and each odd run are printed once each. Environment as for the
// tests: RT_WINDOWS_BUILD, RT_WINE, WINEPREFIX, WINEDEBUG.
//
//   wine-start-soak [--randomized] [--for SECONDS] RUNS JOBS PROGRAM.exe [ARG...]
//
// --randomized leaves Wine's processes the kernel's address randomisation,
// which the launcher otherwise turns off for them: what that costs.
// --for starts no run after SECONDS (a slow emulator's budget); the counts
// say how many were made.
// Standard input is a pipe given one empty line. Exit status: 0 when every
// run ended like the first, 1 otherwise, 2 on a usage error.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process.h"

namespace {

struct Counts {
    long runs = 0;
    long same = 0;
    long wine_start = 0;  // ended by Wine before the program started
    long wine_end = 0;    // Wine failed as the run ended, after the program ran
    long other = 0;
};

long now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

// One worker's runs; the counts go up the pipe when it is done.
Counts soak(long runs, long until_s, const std::string& program, const e2e::Options& options,
            const e2e::Result& first) {
    Counts c;
    for (long i = 0; i < runs && now_s() < until_s; ++i) {
        const e2e::Result r = e2e::run(program, options, "\n");
        ++c.runs;
        if (!r.wine_start_failure.empty()) {
            ++c.wine_start;
            std::printf("run ended by Wine before the program: %s", r.wine_start_failure.c_str());
        } else if (!r.wine_end_failure.empty()) {
            ++c.wine_end;
            std::printf("run whose end Wine failed: status %d, %zu bytes out; %s", r.exit_status,
                        r.out.size(), r.wine_end_failure.c_str());
        } else if (r.exit_status == first.exit_status && r.out == first.out && r.err == first.err &&
                   !r.timed_out) {
            ++c.same;
        } else {
            ++c.other;
            std::printf("run unlike the first: status %d, signal %d%s, %zu bytes out, error "
                        "output:\n%s\n",
                        r.exit_status, r.signal, r.timed_out ? ", timed out" : "", r.out.size(),
                        r.err.c_str());
        }
        std::fflush(stdout);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    int first_arg = 1;
    e2e::Options options;
    long seconds = 0;
    if (argc > first_arg && std::strcmp(argv[first_arg], "--randomized") == 0) {
        options.randomized_wine_layout = true;
        ++first_arg;
    }
    if (argc > first_arg + 1 && std::strcmp(argv[first_arg], "--for") == 0) {
        seconds = std::atol(argv[first_arg + 1]);
        first_arg += 2;
    }
    if (argc - first_arg < 3) {
        std::fprintf(stderr, "usage: wine-start-soak [--randomized] [--for SECONDS] RUNS JOBS "
                             "PROGRAM.exe [ARG...]\n");
        return 2;
    }
    const long runs = std::atol(argv[first_arg]);
    const long jobs = std::atol(argv[first_arg + 1]);
    const std::string program = argv[first_arg + 2];
    if (runs < 1 || jobs < 1 || !program.ends_with(".exe")) {
        std::fprintf(stderr, "wine-start-soak: RUNS and JOBS are counts from 1; PROGRAM a .exe\n");
        return 2;
    }
    options.args.assign(argv + first_arg + 3, argv + argc);

    // The first run, with randomisation off whatever was asked, is the
    // program's own result, which every other run must repeat.
    e2e::Options plain = options;
    plain.randomized_wine_layout = false;
    const e2e::Result first = e2e::run(program, plain, "\n");
    if (!first.wine_start_failure.empty() || first.timed_out) {
        std::fprintf(stderr, "wine-start-soak: the first run did not run the program:\n%s%s\n",
                     first.wine_start_failure.c_str(), first.err.c_str());
        return 1;
    }
    std::printf("first run: status %d, %zu bytes out, %zu bytes of error output\n",
                first.exit_status, first.out.size(), first.err.size());
    std::fflush(stdout);

    const long until_s = seconds > 0 ? now_s() + seconds : now_s() + 100L * 365 * 24 * 3600;
    std::vector<std::pair<pid_t, int>> workers;
    for (long j = 0; j < jobs; ++j) {
        int p[2];
        if (pipe(p) != 0) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            const Counts c = soak(runs / jobs + (j < runs % jobs ? 1 : 0), until_s, program, options, first);
            (void)!write(p[1], &c, sizeof c);
            _exit(0);
        }
        close(p[1]);
        workers.emplace_back(pid, p[0]);
    }
    Counts total;
    bool lost = false;
    for (const auto& [pid, fd] : workers) {
        Counts c;
        if (read(fd, &c, sizeof c) != static_cast<ssize_t>(sizeof c)) lost = true;
        else {
            total.runs += c.runs;
            total.same += c.same;
            total.wine_start += c.wine_start;
            total.wine_end += c.wine_end;
            total.other += c.other;
        }
        close(fd);
        waitpid(pid, nullptr, 0);
    }
    std::printf("%ld runs (%s, %ld at once): %ld like the first, %ld ended by Wine before the "
                "program started, %ld whose end Wine failed, %ld otherwise%s\n",
                total.runs, options.randomized_wine_layout ? "randomised" : "randomisation off",
                jobs, total.same, total.wine_start, total.wine_end, total.other,
                lost ? "; a worker's counts were lost" : "");
    return total.same == total.runs && !lost ? 0 : 1;
}
