/* Whole-process wall time of several programs, run in turn: one run of
   each per round, so that the machine's drift over a measurement (clock
   changes, neighbours on the host) falls on every program alike instead
   of on whichever ran during a slow stretch. The order within a round is
   shuffled anew each round, the same way on every invocation: what a run
   leaves behind for the next one (caches, memory the kernel reuses) then
   falls on no program in particular; in a fixed order it moved a
   program's ratio by a few percent here. Each run has /dev/null as input
   and a pipe as output, which is drained; a run is timed from before the
   spawn to after the wait. Prints the median and the quartiles of each
   program, its median's ratio to the first program's, and the median of
   its per-round ratios to the first program's run ("paired").
   Usage: interleaved RUNS PROGRAM...  */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static double run_once(const char* program) {
    int out[2];
    if (pipe(out) != 0) {
        perror("pipe");
        exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char* argv[] = {(char*)program, NULL};
    const double start = now_us();
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0) {
        fprintf(stderr, "cannot run %s\n", program);
        exit(1);
    }
    close(out[1]);
    char sink[4096];
    while (read(out[0], sink, sizeof sink) > 0) {
    }
    int status;
    waitpid(pid, &status, 0);
    const double elapsed = now_us() - start;
    close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    return elapsed;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: interleaved RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    const int count = argc - 2;
    double* times = malloc(sizeof(double) * (size_t)runs * (size_t)count);
    if (runs < 1 || times == NULL) return 2;
    for (int warm = 0; warm < 20; ++warm) {
        for (int p = 0; p < count; ++p) run_once(argv[2 + p]);
    }
    int* order = malloc(sizeof(int) * (size_t)count);
    if (order == NULL) return 2;
    for (int p = 0; p < count; ++p) order[p] = p;
    unsigned long long state = 0x9E3779B97F4A7C15ull;  // fixed: the same orders every time
    for (int r = 0; r < runs; ++r) {
        for (int p = count - 1; p > 0; --p) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const int q = (int)((state >> 33) % (unsigned long long)(p + 1));
            const int t = order[p];
            order[p] = order[q];
            order[q] = t;
        }
        for (int i = 0; i < count; ++i) {
            const int p = order[i];
            times[p * runs + r] = run_once(argv[2 + p]);
        }
    }
    free(order);
    // Each round's runs lie close in time, so a change of the machine's
    // state between rounds (this one has a fast and a slow one) falls out
    // of a ratio taken within a round; the ratio of the medians mixes the
    // states whenever a program's runs straddle them unevenly.
    double* paired = malloc(sizeof(double) * (size_t)runs * (size_t)count);
    if (paired == NULL) return 2;
    for (int p = 0; p < count; ++p) {
        for (int r = 0; r < runs; ++r) paired[p * runs + r] = times[p * runs + r] / times[r];
    }
    double first_median = 0;
    printf("%-22s %10s %10s %10s %8s %8s\n", "program", "median us", "q1 us", "q3 us", "ratio",
           "paired");
    for (int p = 0; p < count; ++p) {
        double* t = times + p * runs;
        double* pr = paired + p * runs;
        qsort(t, (size_t)runs, sizeof *t, compare);
        qsort(pr, (size_t)runs, sizeof *pr, compare);
        const double median = t[runs / 2];
        if (p == 0) first_median = median;
        const char* name = strrchr(argv[2 + p], '/');
        printf("%-22s %10.1f %10.1f %10.1f %8.3f %8.3f\n", name ? name + 1 : argv[2 + p], median,
               t[runs / 4], t[3 * runs / 4], median / first_median, pr[runs / 2]);
    }
    free(paired);
    free(times);
    return 0;
}
