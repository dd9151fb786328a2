// Spawning the real binaries with their standard handles on a pipe, a
// file, /dev/null, /dev/full, a pseudo-terminal, a closed descriptor or a
// pipe whose reader has gone, for end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

enum class Endpoint {
    pipe,         // the test holds the other end
    file,         // a temporary file (input: holding `input`; output: read back at the end)
    dev_null,
    dev_full,
    closed,       // the descriptor is not open in the child
    pty,          // the slave side of a pseudo-terminal: a character device
    broken_pipe,  // output: a pipe whose read end is already closed
};

struct Options {
    std::vector<std::string> args;
    Endpoint in = Endpoint::pipe;
    Endpoint out = Endpoint::pipe;
    Endpoint err = Endpoint::pipe;
    std::string input;  // the content of an input file
    bool block_fault_signals = false;  // the child starts with them blocked
    bool nonblocking_input = false;    // the input pipe is left O_NONBLOCK
    bool nonblocking_output = false;   // the output pipe is left O_NONBLOCK
    // The terminal is left O_NONBLOCK with its output already full: the
    // child's first write meets EAGAIN until the test reads the terminal.
    bool full_terminal_output = false;
    // Resource limits the child starts with (soft and hard): RLIMIT_FSIZE,
    // RLIMIT_NOFILE, ...
    std::vector<std::pair<int, rlim_t>> limits;
    // NAME=VALUE entries added to the child's environment.
    std::vector<std::string> environment;
    // Wine's process keeps the kernel's address randomisation, which every
    // Wine start otherwise runs without: only to measure what that costs.
    bool randomized_wine_layout = false;
};

struct Result {
    std::string out;  // from a pipe, a file or the terminal
    std::string err;
    int exit_status = -1;  // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    bool timed_out = false;
    // For a Windows program: why the run says nothing of it, when Wine's
    // own words show that Wine ended it before the program started
    // (wine_start.h); "" otherwise. Inside a test case such a run also
    // fails the case, with this text.
    std::string wine_start_failure;
    // For a Windows program: what Wine wrote of its own failure as the run
    // ended, after the program ran (wine_end_verdict); "" otherwise. Inside
    // a test case it is shown beside the case's output, and the case's own
    // checks judge the run.
    std::string wine_end_failure;
};

// The bound on every wait for something that must come (a line, a read, an
// exit): long enough for the slowest target on a busy machine, where a
// Windows program under an emulated Wine has taken minutes to start, and
// still a bound, so that a real hang fails. Waits for something that must
// not come are short and need none. RT_TEST_PATIENCE_MS sets it.
int patience_ms();

class Child {
public:
    Child(const std::string& program, const Options& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Input through the pipe or the terminal.
    void write_input(const std::string& bytes);
    void close_input();

    // Waits until the child blocks in a read of its standard input.
    bool wait_until_reading(int timeout_ms);
    // Waits until the child is blocked waiting for its input to become
    // readable (poll or ppoll).
    bool wait_until_polling(int timeout_ms);
    // Output that has arrived on the pipe or the terminal within timeout_ms.
    std::string read_available(int timeout_ms);
    // Reads until `count` bytes have come or timeout_ms passed.
    std::string read_at_least(std::size_t count, int timeout_ms);
    bool running();
    // Waits up to timeout_ms for the child to end by itself, its input
    // still open; whether it did.
    bool wait_for_exit(int timeout_ms);
    // The processor time the child has used so far, in milliseconds.
    long cpu_ms();
    // Sends `signo` to the child, as another process would.
    void send_signal(int signo);
    pid_t pid() const { return pid_; }

    // Closes the input, collects all output and waits for the exit; kills
    // the child after timeout_ms.
    Result finish(int timeout_ms = patience_ms());

private:
    // Sets the result's verdicts on Wine's start and end, and fails the
    // test case that made the run when Wine ended it before the program
    // started.
    void judge_wine_start(Result& result) const;

    // A system call by its numbers on x86-64 and on i386: a 32-bit child
    // (under 32-bit Wine) makes its calls with the i386 numbers.
    struct Syscall {
        int x86_64;
        int i386;
    };
    // Waits until the child is inside one of `calls` with a first argument
    // (as /proc shows it) that `argument_matches` accepts.
    bool wait_for_syscall(std::initializer_list<Syscall> calls, int timeout_ms,
                          const std::function<bool(const std::string&)>& argument_matches);

    pid_t pid_ = -1;
    int in_fd_ = -1;   // our end of the input pipe, or the terminal's master
    int out_fd_ = -1;  // our end of the output pipe, or the terminal's master
    int err_fd_ = -1;
    int pty_master_ = -1;
    std::string out_file_;
    std::string err_file_;
    std::string collected_out_;
    bool reaped_ = false;
    int wait_status_ = 0;
    bool windows_program_ = false;
    bool finished_ = false;
    std::string collected_err_;
};

// Runs to the end with `input` written to a pipe or a file.
Result run(const std::string& program, Options options, const std::string& input = "");

// The programs under test are the native build's, unless the environment
// names a Windows build: RT_WINDOWS_BUILD, its folder, whose executables
// then run under Wine (RT_WINE, "wine" by default) and are read with the
// MinGW tools (RT_WINDOWS_TOOL_PREFIX, "x86_64-w64-mingw32-" by default).
bool on_windows();

// The program to run for the native build's `native_path`.
std::string program(const std::string& native_path);
// The path Wine gives a Linux path, on its drive Z:, which is /.
std::string wine_path(const std::string& path);
// A binary tool (addr2line, objdump) for the programs under test.
std::string binary_tool(const std::string& name);

// Why a case cannot run against the programs under test, or nullptr.
// Under Wine a terminal is not the program's own: Wine puts a console of
// its own between them, which reads the terminal itself and rewrites what
// reaches it (escape sequences, a carriage return before each line feed).
const char* why_not_here(Endpoint endpoint);
// Whether an endpoint applies; prints why not when it does not, for the
// loops that try each endpoint in turn.
bool applies(Endpoint endpoint);
// What a terminal shows of a program's output: under Wine, its console's
// own escape sequences set aside (it hides the cursor while it draws and
// shows it after); the console changes no byte of the program's.
std::string drawn(const std::string& raw);

}  // namespace e2e
