#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "wine_start.h"

extern char** environ;

namespace e2e {
namespace {

long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::string temp_path() {
    char name[] = "/tmp/e2e-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return name;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Appends what the descriptor has now; false at its end.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // end of data, or EIO from a terminal whose slave closed
}

// Where a symbolic link in /proc points; empty when it cannot be read.
std::string link_target(const std::string& path) {
    char target[256];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Sets NAME=VALUE in `env`, in place of any entry for NAME.
void set_entry(std::vector<std::string>& env, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (std::string& e : env) {
        if (e.starts_with(name)) {
            e = entry;
            return;
        }
    }
    env.push_back(entry);
}

// The child's environment: this process's, with the options' entries. A
// Wine process also shows the errors of Wine's "virtual" channel whatever
// else WINEDEBUG hides: there Wine says that it could not place the page
// every Windows program reads, the evidence that a run ended before its
// program started (wine_start.h). Unset, WINEDEBUG shows every channel's
// errors already.
std::vector<std::string> child_environment(const Options& options, bool wine) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    const std::string debug = environment("WINEDEBUG", "");
    if (wine && !debug.empty()) set_entry(env, "WINEDEBUG=" + debug + ",err+virtual");
    for (const std::string& entry : options.environment) set_entry(env, entry);
    return env;
}

// Whether the caller is inside a test case, where a run can fail it.
bool in_test_case() { return ::testing::UnitTest::GetInstance()->current_test_info() != nullptr; }

}  // namespace

bool on_windows() { return !environment("RT_WINDOWS_BUILD", "").empty(); }

int patience_ms() {
    const std::string given = environment("RT_TEST_PATIENCE_MS", "");
    if (!given.empty()) return std::stoi(given);
    return on_windows() ? 600000 : 120000;
}

// Keeps the file name and changes the folder: /build/tests/probe becomes probe.exe in the folder
// that RT_WINDOWS_BUILD names. A path without a slash is taken whole, since npos + 1 is 0.
std::string program(const std::string& native_path) {
    if (!on_windows()) return native_path;
    const std::string name = native_path.substr(native_path.rfind('/') + 1);
    return environment("RT_WINDOWS_BUILD", "") + "/" + name + ".exe";
}

std::string wine_path(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) c = c == '/' ? '\\' : c;
    return windows;
}

std::string binary_tool(const std::string& name) {
    if (!on_windows()) return name;
    return environment("RT_WINDOWS_TOOL_PREFIX", "x86_64-w64-mingw32-") + name;
}

const char* why_not_here(Endpoint endpoint) {
    if (on_windows() && endpoint == Endpoint::pty) {
        return "under Wine a terminal reaches the program through Wine's own console, which "
               "reads the terminal itself and rewrites the output";
    }
    return nullptr;
}

bool applies(Endpoint endpoint) {
    const char* why = why_not_here(endpoint);
    if (why != nullptr) std::printf("[ NOT HERE ] terminal case: %s\n", why);
    return why == nullptr;
}

std::string drawn(const std::string& raw) {
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07");
    return std::regex_replace(raw, escape, "");
}

Child::Child(const std::string& program, const Options& options) {
    // A child that is gone before its input is written (one that failed to
    // start, say) must fail the test by its status, not end the test run
    // by SIGPIPE; write_input takes the failed write as it is.
    signal(SIGPIPE, SIG_IGN);
    if (options.in == Endpoint::pty || options.out == Endpoint::pty || options.err == Endpoint::pty) {
        pty_master_ = posix_openpt(O_RDWR | O_NOCTTY);
        check(pty_master_ >= 0 && grantpt(pty_master_) == 0 && unlockpt(pty_master_) == 0, "pty");
    }
    int child_fds[3] = {-1, -1, -1};
    std::string in_file;
    const bool windows_program = program.size() > 4 && program.substr(program.size() - 4) == ".exe";
    // A Windows program whose handle is to be missing starts through the
    // launcher, which gives it no handle there; the launcher itself gets
    // /dev/null, so that Wine takes no file of its own for the descriptor.
    const bool launched = windows_program && (options.in == Endpoint::closed ||
                                              options.out == Endpoint::closed ||
                                              options.err == Endpoint::closed);

    auto open_endpoint = [&](int which, Endpoint e) {
        const bool input = which == 0;
        switch (e) {
            case Endpoint::pipe: {
                int p[2];
                check(pipe2(p, O_CLOEXEC) == 0, "pipe");
                child_fds[which] = input ? p[0] : p[1];
                (input ? in_fd_ : (which == 1 ? out_fd_ : err_fd_)) = input ? p[1] : p[0];
                break;
            }
            case Endpoint::broken_pipe: {
                int p[2];
                check(pipe2(p, O_CLOEXEC) == 0, "pipe");
                close(p[0]);
                child_fds[which] = p[1];
                break;
            }
            case Endpoint::file: {
                const std::string path = temp_path();
                if (input) {
                    std::ofstream(path, std::ios::binary) << options.input;
                    in_file = path;
                } else {
                    (which == 1 ? out_file_ : err_file_) = path;
                }
                child_fds[which] = open(path.c_str(), (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
                check(child_fds[which] >= 0, "open file");
                break;
            }
            case Endpoint::dev_null:
                child_fds[which] = open("/dev/null", O_RDWR | O_CLOEXEC);
                break;
            case Endpoint::dev_full:
                child_fds[which] = open("/dev/full", O_RDWR | O_CLOEXEC);
                break;
            case Endpoint::closed:
                child_fds[which] = launched ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
                break;
            case Endpoint::pty:
                child_fds[which] = -2;  // opened in the child, after setsid
                if (input) in_fd_ = pty_master_;
                else if (which == 1) out_fd_ = pty_master_;
                break;
        }
    };
    open_endpoint(0, options.in);
    open_endpoint(1, options.out);
    open_endpoint(2, options.err);

    std::vector<std::string> argv_storage = {program};
    if (launched) {
        const auto handle = [](Endpoint e) { return e == Endpoint::closed ? "null" : "inherit"; };
        argv_storage = {e2e::program("launch-with-handles"), handle(options.in),
                        handle(options.out), handle(options.err), wine_path(program)};
    }
    if (windows_program) argv_storage.insert(argv_storage.begin(), environment("RT_WINE", "wine"));
    argv_storage.insert(argv_storage.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = child_environment(options, windows_program);
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    windows_program_ = windows_program;
    const std::string slave = pty_master_ >= 0 ? ptsname(pty_master_) : "";

    pid_ = fork();
    check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (options.block_fault_signals) {
            sigset_t set;
            sigemptyset(&set);
            for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigaddset(&set, s);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        if (options.nonblocking_input && child_fds[0] >= 0) {
            fcntl(child_fds[0], F_SETFL, fcntl(child_fds[0], F_GETFL) | O_NONBLOCK);
        }
        if (options.nonblocking_output && child_fds[1] >= 0) {
            fcntl(child_fds[1], F_SETFL, fcntl(child_fds[1], F_GETFL) | O_NONBLOCK);
        }
        int slave_fd = -1;
        if (pty_master_ >= 0) {
            setsid();
            slave_fd = open(slave.c_str(), O_RDWR);
            ioctl(slave_fd, TIOCSCTTY, 0);
            termios t;
            tcgetattr(slave_fd, &t);
            t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes pass unchanged
            t.c_lflag &= ~static_cast<tcflag_t>(ECHO);   // input is not echoed into the output
            tcsetattr(slave_fd, TCSANOW, &t);
            if (options.full_terminal_output) {
                fcntl(slave_fd, F_SETFL, fcntl(slave_fd, F_GETFL) | O_NONBLOCK);
                // The terminal moves what it holds on to the master's side
                // a little later, which makes room again: fill until a
                // pause makes none.
                static const char filler[4096] = {};
                for (int quiet = 0; quiet < 3;) {
                    bool took = false;
                    while (write(slave_fd, filler, sizeof filler) > 0) took = true;
                    while (write(slave_fd, filler, 1) > 0) took = true;
                    quiet = took ? 0 : quiet + 1;
                    const timespec pause = {0, 20 * 1000 * 1000};
                    nanosleep(&pause, nullptr);
                }
            }
        }
        // Wine's 64-bit loader runs here without its preloader, at a fixed
        // address, and with address randomisation the kernel puts its heap
        // anywhere in the gigabyte above it: now and then over 0x7ffe0000,
        // where Wine maps the page every Windows program reads, and Wine
        // then ends at once with status 1, before the program is loaded.
        // Without randomisation the heap lies just above the loader. The
        // Windows program sees only the layout Wine gives it, the same
        // either way, so nothing it does changes; the programs it starts
        // inherit the setting. Said here, before the descriptors move, a
        // refusal reaches the test's own output.
        if (windows_program && !options.randomized_wine_layout) {
            const int current = personality(0xffffffff);
            if (current == -1 ||
                personality(static_cast<unsigned>(current) | ADDR_NO_RANDOMIZE) == -1) {
                static const char refused[] =
                    "e2e launcher: the kernel refused personality(ADDR_NO_RANDOMIZE) for Wine\n";
                (void)!write(2, refused, sizeof refused - 1);
                _exit(126);
            }
        }
        // Move everything out of the way of 0..2 first.
        int moved[3];
        for (int i = 0; i < 3; ++i) {
            const int fd = child_fds[i] == -2 ? slave_fd : child_fds[i];
            moved[i] = fd >= 0 ? fcntl(fd, F_DUPFD, 10) : -1;
        }
        for (int i = 0; i < 3; ++i) {
            if (moved[i] >= 0) dup2(moved[i], i);
            else close(i);
        }
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit = {value, value};
            setrlimit(resource, &limit);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    for (int fd : child_fds) {
        if (fd >= 0) close(fd);
    }
    if (!in_file.empty()) unlink(in_file.c_str());
    if (out_fd_ >= 0) fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    if (pty_master_ >= 0) fcntl(pty_master_, F_SETFL, O_NONBLOCK | O_RDWR);
    if (err_fd_ >= 0) fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    // A case that stopped at a wait for something that never came has not
    // collected the run: if the child is gone by itself, the verdict on
    // Wine's start is still given from what it left.
    if (!finished_ && windows_program_ && pid_ > 0 && !running() && in_test_case()) {
        for (int fd : {out_fd_, err_fd_}) {
            std::string& into = fd == err_fd_ ? collected_err_ : collected_out_;
            pollfd p = {fd, POLLIN, 0};
            while (fd >= 0 && poll(&p, 1, 0) > 0 && drain(fd, into)) {
            }
        }
        Result result;
        result.exit_status = WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
        result.out = out_file_.empty() ? collected_out_ : slurp(out_file_);
        result.err = err_file_.empty() ? collected_err_ : slurp(err_file_);
        judge_wine_start(result);
    }
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_fd_, out_fd_, err_fd_}) {
        if (fd >= 0 && fd != pty_master_) close(fd);
    }
    if (pty_master_ >= 0) close(pty_master_);
    if (!out_file_.empty()) unlink(out_file_.c_str());
    if (!err_file_.empty()) unlink(err_file_.c_str());
}

void Child::write_input(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(in_fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the child may be gone; what it read is what counts
        }
        done += static_cast<std::size_t>(n);
    }
}

// A terminal's master stays open because the output is read from it too, so on a terminal this
// call signals no end of input. The -1 makes a second call harmless.
void Child::close_input() {
    if (in_fd_ >= 0 && in_fd_ != pty_master_) {
        close(in_fd_);
        in_fd_ = -1;
    }
}

// waitpid gives the status once, so it is stored and reaped_ is set; after that the process number
// may belong to another process and is not asked about again.
bool Child::running() {
    if (reaped_) return false;
    const pid_t r = waitpid(pid_, &wait_status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

// Counting starts at field 3 because the text after the last ')' and a space begins there; the
// command's name itself may hold spaces or brackets. Fields 14 and 15 are clock ticks: at 100 a
// second, 7 ticks give 70 ms. The child must not have been reaped, as its /proc entry is then
// gone.
long Child::cpu_ms() {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which ends at the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

bool Child::wait_for_exit(int timeout_ms) {
    const long deadline = now_ms() + timeout_ms;
    while (running()) {
        if (now_ms() > deadline) return false;
        const timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

void Child::send_signal(int signo) { kill(pid_, signo); }

// Each call is given by two numbers since the program may be 64-bit or 32-bit. A process that is
// not blocked shows the single word "running" there, so reading a second word fails and the loop
// tries again after 2 ms.
bool Child::wait_for_syscall(std::initializer_list<Syscall> calls, int timeout_ms,
                             const std::function<bool(const std::string&)>& argument_matches) {
    const long deadline = now_ms() + timeout_ms;
    const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
    auto wanted = [&calls](const std::string& number) {
        for (const Syscall& call : calls) {
            if (number == std::to_string(call.x86_64) || number == std::to_string(call.i386)) {
                return true;
            }
        }
        return false;
    };
    while (now_ms() < deadline) {
        std::ifstream f(path);
        std::string current, argument;
        // "NUMBER ARG1 ...": the call the child is blocked in.
        if (f >> current >> argument && wanted(current) && argument_matches(argument)) {
            return true;
        }
        if (!running()) return false;
        usleep(2000);
    }
    return false;
}

bool Child::wait_until_polling(int timeout_ms) {
    constexpr Syscall poll = {7, 168}, ppoll = {271, 309};
    return wait_for_syscall({poll, ppoll}, timeout_ms, [](const std::string&) { return true; });
}

bool Child::wait_until_reading(int timeout_ms) {
    // A read of descriptor 0, or of another descriptor for the same open
    // input (Wine reads through a duplicate of its own).
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd/";
    constexpr Syscall read = {0, 3};
    // The argument is hexadecimal, such as 0x0. Two descriptors for the same pipe have the same
    // link text, of the form pipe:[number], so equal links mean the same input.
    return wait_for_syscall({read}, timeout_ms, [&fds](const std::string& argument) {
        const std::string input = link_target(fds + "0");
        const unsigned long descriptor = std::stoul(argument, nullptr, 16);
        return !input.empty() && link_target(fds + std::to_string(descriptor)) == input;
    });
}

std::string Child::read_available(int timeout_ms) {
    std::string got;
    pollfd p = {out_fd_, POLLIN, 0};
    const long deadline = now_ms() + timeout_ms;
    while (true) {
        const long left = deadline - now_ms();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        if (!drain(out_fd_, got)) break;
        // Readiness without POLLIN is a hang-up or an error: no more data will come, and poll
        // would return at once each time.
        if (!(p.revents & POLLIN)) break;
    }
    collected_out_ += got;
    return got;
}

std::string Child::read_at_least(std::size_t count, int timeout_ms) {
    std::string got;
    pollfd p = {out_fd_, POLLIN, 0};
    const long deadline = now_ms() + timeout_ms;
    while (got.size() < count) {
        const long left = deadline - now_ms();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        if (!drain(out_fd_, got)) break;
    }
    collected_out_ += got;
    return got;
}

Result Child::finish(int timeout_ms) {
    Result result;
    close_input();
    const long deadline = now_ms() + timeout_ms;
    std::string& err = collected_err_;
    bool out_open = out_fd_ >= 0, err_open = err_fd_ >= 0;
    while (true) {
        if (!running() && !out_open && !err_open) break;
        if (now_ms() > deadline) {
            result.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
        pollfd fds[2];
        int n = 0;
        if (out_open) fds[n++] = {out_fd_, POLLIN, 0};
        if (err_open) fds[n++] = {err_fd_, POLLIN, 0};
        if (n == 0) {
            usleep(1000);
            continue;
        }
        poll(fds, static_cast<nfds_t>(n), 20);
        if (out_open && !drain(out_fd_, collected_out_)) out_open = false;
        if (err_open && !drain(err_fd_, err)) err_open = false;
        // A terminal's master never reports the end while we hold it: stop
        // reading it once the child is gone and nothing more is there.
        if (out_fd_ == pty_master_ && out_open && !running()) {
            pollfd q = {out_fd_, POLLIN, 0};
            if (poll(&q, 1, 0) <= 0) out_open = false;
        }
    }
    if (!reaped_) {
        waitpid(pid_, &wait_status_, 0);
        reaped_ = true;
    }
    if (WIFEXITED(wait_status_)) result.exit_status = WEXITSTATUS(wait_status_);
    if (WIFSIGNALED(wait_status_)) result.signal = WTERMSIG(wait_status_);
    result.out = collected_out_;
    if (!out_file_.empty()) result.out = slurp(out_file_);
    result.err = err;
    if (!err_file_.empty()) result.err = slurp(err_file_);
    finished_ = true;
    judge_wine_start(result);
    return result;
}

void Child::judge_wine_start(Result& result) const {
    if (!windows_program_) return;
    result.wine_start_failure = wine_start_verdict(result.exit_status, result.out, result.err);
    if (!result.wine_start_failure.empty() && in_test_case()) ADD_FAILURE() << result.wine_start_failure;
    result.wine_end_failure = wine_end_verdict(result.err);
    // Not a failure by itself: the program ran, and a case that checks
    // what Wine's failure changed fails by its own check, with this beside.
    if (!result.wine_end_failure.empty() && in_test_case()) {
        std::printf("[   WINE   ] %s\n", result.wine_end_failure.c_str());
    }
}

// File input has to be in options before the constructor runs, as the constructor writes the file.
// Pipe input is written afterwards, and closing the pipe lets the program see the end. For other
// endpoints input is not used.
Result run(const std::string& program, Options options, const std::string& input) {
    if (options.in == Endpoint::file) options.input = input;
    Child child(program, options);
    if (options.in == Endpoint::pipe) {
        child.write_input(input);
        child.close_input();
    }
    return child.finish();
}

}  // namespace e2e
