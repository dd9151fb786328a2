// syscall-injector: runs a program under ptrace, lists the system calls it
// makes, and changes one of them: fails it with an error code, halves the
// byte count of a read or write (a real short transfer, made by the
// kernel), or sends the program a signal as it enters the call. Or it
// steps the program one instruction at a time and lists the pages whose
// code it runs.
//
//   syscall-injector [--trace FILE] [--at NR:N[+] (--error E | --short | --signal S)]
//                    -- PROGRAM [ARG...]
//   syscall-injector --trace FILE --code-pages -- PROGRAM [ARG...]
//
// The program keeps the injector's standard handles. The injector ends as
// the program did: with its exit status, or by its signal. FILE gets a line
// per system call made after the exec, "NR ARG0", with " DATA" in
// hexadecimal after a write's (the bytes it offers, up to 4096), then
// "cpu_us N", the processor time the program used. With --code-pages it
// gets "page ADDRESS FIRST" for each page the program ran code in (the
// page's first address, and the first instruction run in it, in decimal)
// instead of the calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

enum class Action { none, error, shorten, signal };

struct Injection {
    long number = -1;      // the system call
    long occurrence = 0;   // its Nth call, from 1
    bool onwards = false;  // N+: the Nth call and every one after it
    Action action = Action::none;
    int value = 0;         // the error code or the signal
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "syscall-injector: %s\n"
                 "usage: syscall-injector [--trace FILE] [--at NR:N[+] (--error E | --short | "
                 "--signal S)] -- PROGRAM [ARG...]\n"
                 "       syscall-injector --trace FILE --code-pages -- PROGRAM [ARG...]\n",
                 why);
    std::exit(2);
}

long number_argument(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0) usage("a number was expected");
    return value;
}

std::string hex_of(pid_t pid, unsigned long address, unsigned long count) {
    if (count > 4096) count = 4096;
    std::string bytes(count, '\0');
    iovec local = {bytes.data(), count};
    iovec remote = {reinterpret_cast<void*>(address), count};
    const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Ends this process as the program ended.
[[noreturn]] void end_as(int status) {
    if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
    const int signo = WTERMSIG(status);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), signo);
    std::exit(128 + signo);
}

}  // namespace

int main(int argc, char** argv) {
    const char* trace_path = nullptr;
    bool code_pages = false;
    Injection injection;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--") {
            ++i;
            break;
        } else if (arg == "--trace" && has_value) {
            trace_path = argv[++i];
        } else if (arg == "--at" && has_value) {
            const std::string at = argv[++i];
            const std::size_t colon = at.find(':');
            if (colon == std::string::npos) usage("--at takes NR:N");
            injection.number = number_argument(at.substr(0, colon).c_str());
            std::string occurrence = at.substr(colon + 1);
            injection.onwards = occurrence.ends_with('+');
            if (injection.onwards) occurrence.pop_back();
            injection.occurrence = number_argument(occurrence.c_str());
        } else if (arg == "--error" && has_value) {
            injection.action = Action::error;
            injection.value = static_cast<int>(number_argument(argv[++i]));
        } else if (arg == "--code-pages") {
            code_pages = true;
        } else if (arg == "--short") {
            injection.action = Action::shorten;
        } else if (arg == "--signal" && has_value) {
            injection.action = Action::signal;
            injection.value = static_cast<int>(number_argument(argv[++i]));
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    if (i >= argc) usage("no program given");
    if ((injection.number >= 0) != (injection.action != Action::none)) {
        usage("--at and an action go together");
    }
    if (code_pages && (trace_path == nullptr || injection.number >= 0)) {
        usage("--code-pages takes --trace and no --at");
    }

    FILE* trace = nullptr;
    if (trace_path != nullptr) {
        trace = std::fopen(trace_path, "we");
        if (trace == nullptr) usage("cannot create the trace file");
    }

    const pid_t pid = fork();
    if (pid < 0) usage("cannot fork");
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execvp(argv[i], argv + i);
        _exit(127);
    }

    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);

    bool execed = false;
    std::map<unsigned long long, unsigned long long> pages;  // with --code-pages: the first run
    std::map<long, long> seen;  // calls of each number so far
    bool injecting = false;     // the call now running is the one to change
    int deliver = 0;
    for (;;) {
        const auto how = code_pages && execed ? PTRACE_SINGLESTEP : PTRACE_SYSCALL;
        ptrace(how, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
        deliver = 0;
        rusage usage_of_child = {};
        if (wait4(pid, &status, 0, &usage_of_child) < 0) return 1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (trace != nullptr) {
                for (const auto& [page, first] : pages) {
                    std::fprintf(trace, "page %llu %llu\n", page, first);
                }
                const long cpu_us = usage_of_child.ru_utime.tv_sec * 1000000 +
                                    usage_of_child.ru_utime.tv_usec +
                                    usage_of_child.ru_stime.tv_sec * 1000000 +
                                    usage_of_child.ru_stime.tv_usec;
                std::fprintf(trace, "cpu_us %ld\n", cpu_us);
                std::fclose(trace);
            }
            end_as(status);
        }
        if (!WIFSTOPPED(status)) continue;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            execed = true;
            continue;
        }
        if (code_pages && execed && WSTOPSIG(status) == SIGTRAP) {  // a step
            user_regs_struct regs = {};
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            pages.emplace(regs.rip & ~0xFFFull, regs.rip);
            continue;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);  // a signal on its way to the program
            continue;
        }
        if (!execed) continue;

        __ptrace_syscall_info info = {};
        ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
        user_regs_struct regs = {};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            const long number = static_cast<long>(regs.orig_rax);
            const long occurrence = ++seen[number];
            if (trace != nullptr) {
                std::fprintf(trace, "%ld %lld", number, static_cast<long long>(regs.rdi));
                if (number == SYS_write) {
                    std::fprintf(trace, " %s", hex_of(pid, regs.rsi, regs.rdx).c_str());
                }
                std::fputc('\n', trace);
            }
            injecting = number == injection.number &&
                        (injection.onwards ? occurrence >= injection.occurrence
                                           : occurrence == injection.occurrence);
            if (!injecting) continue;
            switch (injection.action) {
                case Action::error:
                    regs.orig_rax = static_cast<unsigned long long>(-1);  // no call is made
                    ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    break;
                case Action::shorten:
                    if (regs.rdx > 1) {
                        regs.rdx /= 2;
                        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    }
                    break;
                case Action::signal:
                    syscall(SYS_tgkill, pid, pid, injection.value);
                    break;
                case Action::none: break;
            }
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && injecting) {
            injecting = false;
            if (injection.action == Action::error) {
                regs.rax = static_cast<unsigned long long>(-static_cast<long>(injection.value));
                ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            }
        }
    }
}
