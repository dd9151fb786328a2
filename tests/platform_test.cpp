/*
 * Tests the platform layer's Windows-like services on top of Linux: file types, error codes,
 * writes, memory probes, the program stack, fault handling and command-line splitting. Write tests
 * that need short or failing writes script the system call; the others use real descriptors, pages
 * and signals. Several services leave state behind in the process, such as the last error, the
 * stack reserve and the signal stack, so checks follow their call directly and the stack fixture
 * puts its state back. The test that must die by a signal does so in a forked child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "case_names.h"
#include "platform/command_line.h"
#include "platform/exceptions.h"
#include "platform/internal.h"
#include "platform/services.h"
#include "scripted_io.h"

namespace {

TEST(FileType, ByWhatTheDescriptorIs) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    FILE* tmp = tmpfile();
    ASSERT_NE(tmp, nullptr);
    const int null_fd = open("/dev/null", O_RDONLY);
    const int full_fd = open("/dev/full", O_WRONLY);
    EXPECT_EQ(platform::get_file_type(static_cast<platform::Handle>(p[0])), platform::file_type_pipe);
    EXPECT_EQ(platform::get_file_type(static_cast<platform::Handle>(s[0])), platform::file_type_pipe);
    EXPECT_EQ(platform::get_file_type(static_cast<platform::Handle>(fileno(tmp))),
              platform::file_type_disk);
    EXPECT_EQ(platform::get_file_type(static_cast<platform::Handle>(null_fd)), platform::file_type_char);
    EXPECT_EQ(platform::get_file_type(static_cast<platform::Handle>(full_fd)), platform::file_type_char);
    // 999 stands for a descriptor that is not open. The last error is read straight afterwards,
    // before another call can replace it.
    EXPECT_EQ(platform::get_file_type(999), platform::file_type_unknown);
    EXPECT_EQ(platform::get_last_error(), platform::error_invalid_handle);
    EXPECT_EQ(platform::get_file_type(0xFFFFFFFF), platform::file_type_unknown);
    close(p[0]), close(p[1]), close(s[0]), close(s[1]), close(null_fd), close(full_fd);
    fclose(tmp);
}

TEST(ErrorCodes, ErrnoToWindows) {
    // Several errno values may share a code, as EACCES and EPERM share 5. 12345 is no errno value
    // and shows the fallback, 31.
    const struct {
        int error_number;
        std::uint32_t code;
    } cases[] = {
        {EBADF, 6},   {ENOSPC, 112}, {EACCES, 5},  {EPERM, 5},    {EPIPE, 109}, {ENOENT, 2},
        {EIO, 1117},  {EROFS, 19},   {EDQUOT, 1295}, {EFBIG, 223}, {ENOMEM, 8}, {EINVAL, 87},
        {EISDIR, 5},  {EAGAIN, 232}, {EFAULT, 998}, {12345, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::error_code_from_errno(c.error_number), c.code) << c.error_number;
    }
}

TEST(WriteFile, ContinuesAfterShortWritesAndInterruptions) {
    ScriptedIoScope scope;
    // Negative entries are errors, the others the count a write takes. Here abc goes out, then de,
    // with an interruption before each, and 100 is more than the 5 bytes left, so the last write
    // finishes the text.
    ScriptedIo::write_results = {-EINTR, 3, -EINTR, 2, 100};
    std::uint32_t written = 0;
    ASSERT_TRUE(platform::write_file(1, "abcdefghij", 10, &written));
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(ScriptedIo::written(), "abcdefghij");
}

// The count must be stored on failure too: 4 bytes went out before the disk was full, and the
// caller learns both facts.
TEST(WriteFile, ReportsTheCountTakenBeforeAFailure) {
    ScriptedIoScope scope;
    ScriptedIo::write_results = {4, -ENOSPC};
    std::uint32_t written = 0;
    EXPECT_FALSE(platform::write_file(1, "abcdefghij", 10, &written));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(platform::get_last_error(), platform::error_disk_full);
}

// A loop that tested for remaining bytes first would make no call at all. The count starts at 7 so
// that the 0 is seen to be stored.
TEST(WriteFile, ZeroBytesStillReachTheKernel) {
    ScriptedIoScope scope;
    std::uint32_t written = 7;
    EXPECT_TRUE(platform::write_file(1, "", 0, &written));
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(ScriptedIo::writes.size(), 1u);
}

TEST(WriteFile, AHandleThatTakesNothingDoesNotSpin) {
    ScriptedIoScope scope;
    // A result of 0 is neither progress nor an error, so retrying it as a short write could go on
    // for ever. The call must give up and report failure.
    ScriptedIo::write_results = {0, 0, 0};
    std::uint32_t written = 7;
    EXPECT_FALSE(platform::write_file(1, "abc", 3, &written));
    EXPECT_EQ(written, 0u);
}

TEST(WriteFile, RealClosedDescriptorIsInvalidHandle) {
    std::uint32_t written = 7;
    // With no bytes to write, only a call that reaches the kernel can find out that the descriptor
    // is closed.
    EXPECT_FALSE(platform::write_file(987, "", 0, &written));
    EXPECT_EQ(platform::get_last_error(), platform::error_invalid_handle);
}

TEST(ReadProcessMemory, NeverFaults) {
    const char here[16] = "readable bytes";
    char copy[16] = {};
    EXPECT_TRUE(platform::read_process_memory(reinterpret_cast<std::uintptr_t>(here), copy, 16));
    EXPECT_STREQ(copy, "readable bytes");
    // Address 0 and one near the top of the 64-bit range must give false, not a SIGSEGV that would
    // end the test program.
    EXPECT_FALSE(platform::read_process_memory(0, copy, 16));
    EXPECT_FALSE(platform::read_process_memory(0xFFFFFFFFFFFF0000u, copy, 16));
}

// Probes one byte through read_process_memory, so a page without access gives false instead of a
// fault. The stack tests use it to see which pages are open.
bool readable(std::uintptr_t address) {
    char byte;
    return platform::read_process_memory(address, &byte, 1);
}

// The stack is part of the image: the bytes just below it fault until the
// reserve opens, and the guard below the reserve never opens.
class ProgramStack : public ::testing::Test {
  protected:
    // map_program_stack installs a signal stack of its own, so the one in use before is kept for
    // TearDown.
    void SetUp() override { ASSERT_EQ(sigaltstack(nullptr, &saved_signal_stack_), 0); }
    void TearDown() override {
        // The area is this test program's own static storage: it is given
        // back its access, not unmapped.
        const platform::internal::StackReserve reserve = platform::internal::stack_reserve;
        // A guard_low of 0 means that nothing was protected, as after a refused size, and there is
        // no access to give back.
        if (reserve.guard_low != 0) {
            mprotect(reinterpret_cast<void*>(reserve.guard_low), reserve.high - reserve.guard_low,
                     PROT_READ | PROT_WRITE);
        }
        // Cleared so that the next test sees only what its own call sets: the refusal test takes a
        // guard_low of 0 as proof that nothing was protected.
        platform::internal::stack_reserve = {0, 0, 0, false};
        sigaltstack(&saved_signal_stack_, nullptr);
    }

    stack_t saved_signal_stack_{};
};

// From low to high addresses the area holds the signal stack, the guard from guard_low to low, the
// reserve from low to high, and the stack from bottom to top. The test checks that each part meets
// the next, then which parts can be read before and after the reserve opens.
TEST_F(ProgramStack, FaultsBelowItUntilTheReserveOpens) {
    const platform::ProgramStack stack = platform::map_program_stack(256 * 1024);
    ASSERT_NE(stack.top, 0u);
    EXPECT_EQ(stack.top - stack.bottom, 256u * 1024);
    EXPECT_EQ(stack.top % 16, 0u);
    EXPECT_TRUE(readable(stack.bottom));
    EXPECT_TRUE(readable(stack.top - 1));

    // The signal stack lies just below the guard: an overflow of the
    // program's stack faults before it reaches the signal stack.
    const platform::internal::StackReserve reserve = platform::internal::stack_reserve;
    stack_t signal_stack{};
    ASSERT_EQ(sigaltstack(nullptr, &signal_stack), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(signal_stack.ss_sp) +
                  platform::internal::signal_stack_size,
              reserve.guard_low);
    EXPECT_EQ(signal_stack.ss_size, platform::internal::signal_stack_size);
    EXPECT_TRUE(readable(reserve.guard_low - 1)) << "the signal stack's top byte";
    EXPECT_EQ(reserve.refused_top, reserve.guard_low)
        << "the error path after a refused reserve starts at the signal stack's top";

    EXPECT_EQ(reserve.high, stack.bottom);
    // Before opening, the reserve's last and first bytes and the guard's first byte must all be
    // closed. After it, the first two can be read, while the byte below low, in the guard, still
    // cannot.
    EXPECT_FALSE(readable(reserve.high - 1));
    EXPECT_FALSE(readable(reserve.low));
    EXPECT_FALSE(readable(reserve.guard_low));

    ASSERT_TRUE(platform::internal::open_stack_reserve());
    EXPECT_TRUE(readable(reserve.high - 1));
    EXPECT_TRUE(readable(reserve.low));
    EXPECT_FALSE(readable(reserve.low - 1)) << "the guard stays closed";
    EXPECT_FALSE(platform::internal::open_stack_reserve()) << "it opens once";
}

// 262144 bytes are accepted above; one more must return zeros and leave the page protection alone.
TEST_F(ProgramStack, LongerThanTheImageCarriesIsRefused) {
    const platform::ProgramStack stack = platform::map_program_stack(256 * 1024 + 1);
    EXPECT_EQ(stack.top, 0u);
    EXPECT_EQ(stack.bottom, 0u);
    EXPECT_EQ(platform::internal::stack_reserve.guard_low, 0u) << "nothing was protected";
}

// The filter runs with every fault signal blocked: a fault inside it takes
// that signal's default action at once, and the filter is never entered
// a second time. The child's filter writes a byte for each entry, a bit
// for each fault signal then blocked, and faults with another signal than
// the one that led to it.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
// The pipe's write end, set in the child. The filter's signature has no room for it, so it is
// passed through this variable.
int filter_entries = -1;

long fault_inside_the_filter(platform::ExceptionPointers*) {
    sigset_t blocked;
    // With a null set, the call changes nothing and only reports the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    unsigned char entry = 0;
    for (int i = 0; i < 5; ++i) {
        if (sigismember(&blocked, fault_signals[i])) entry |= static_cast<unsigned char>(1 << i);
    }
    // The byte goes out before the fault below, so the parent can count entries although the child
    // dies.
    if (write(filter_entries, &entry, 1) != 1) _exit(101);
    asm volatile("movl 0, %%eax" ::: "eax", "memory");  // SIGSEGV, inside SIGILL's handler
    return platform::exception_continue_search;
}

// The child's ud2 raises SIGILL, whose handler runs the filter, and the filter then faults with
// SIGSEGV. As that signal is blocked, the kernel ends the child by it instead of entering the
// handler again. The parent therefore expects one byte, 0x1F for all five bits, and a death by
// SIGSEGV. Exit codes 100 and 101 would mean that the child outlived ud2 or could not write.
TEST(FaultHandler, BlocksEveryFaultSignalWhileTheFilterRuns) {
    int entries[2];
    ASSERT_EQ(pipe(entries), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(entries[0]);
        filter_entries = entries[1];
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        alarm(60);  // a filter entered for ever ends by SIGALRM
        platform::set_unhandled_exception_filter(fault_inside_the_filter);
        asm volatile("ud2");
        _exit(100);
    }
    // The parent must drop its own write end, or the read loop would never see the end of the pipe
    // after the child dies.
    close(entries[1]);
    std::string seen;
    char buffer[64];
    ssize_t n;
    while ((n = read(entries[0], buffer, sizeof buffer)) > 0) seen.append(buffer, n);
    close(entries[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(seen.size(), 1u) << "entries of the filter";
    EXPECT_EQ(static_cast<unsigned char>(seen[0]), 0x1F)
        << "bits of SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP blocked in the filter";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)
        << "the fault inside the filter ends the process by its signal; status " << status;
}

TEST(StdHandles, AreTheStandardDescriptors) {
    EXPECT_EQ(platform::get_std_handle(platform::std_input_handle), 0u);
    EXPECT_EQ(platform::get_std_handle(platform::std_output_handle), 1u);
    EXPECT_EQ(platform::get_std_handle(platform::std_error_handle), 2u);
}

}  // namespace

namespace {

// The closing zero keeps an empty argument visible: a quoted empty string followed by x gives two
// zeros with x between them, while an empty line gives no bytes.
struct CommandLineCase {
    const char* line;
    std::string arguments;  // each followed by a zero byte
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// A case is its command line, which its name spells out.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.line));
}

TEST_P(CommandLine, SplitsByTheSystemsRules) {
    char out[256];
    // The result counts the bytes stored, zeros included, so the text is compared by length and
    // not as a C string.
    const std::size_t n = platform::split_command_line(GetParam().line, out, sizeof out);
    EXPECT_EQ(std::string(out, n), GetParam().arguments) << GetParam().line;
}

using namespace std::string_literals;
// The s suffix keeps the zero bytes inside the expected text. Where a digit follows a zero byte
// the literal is split, since \0 followed by 0 would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandLine,
    ::testing::Values(
        CommandLineCase{"probe.exe raise 0xE0000001", "probe.exe\0raise\0" "0xE0000001\0"s},
        CommandLineCase{"  a \t b  ", "a\0b\0"s},
        CommandLineCase{"", ""s},
        CommandLineCase{"\"C:\\Program Files\\p.exe\" x", "C:\\Program Files\\p.exe\0x\0"s},
        CommandLineCase{"a\"b c\"d e", "ab cd\0e\0"s},
        CommandLineCase{"\"\" x", "\0x\0"s},
        CommandLineCase{"a\\\\b", "a\\\\b\0"s},           // not before a quote: literal
        CommandLineCase{"a\\\"b", "a\"b\0"s},             // one: a literal quote
        CommandLineCase{"\"a\\\\\" b", "a\\\0b\0"s},      // two: one, and the quote groups
        CommandLineCase{"a\\\\\\\"b", "a\\\"b\0"s},       // three: one and a literal quote
        CommandLineCase{"\"open quote to the end", "open quote to the end\0"s},
        CommandLineCase{"trailing\\", "trailing\\\0"s}),
    case_names::by(&CommandLineCase::line));

// The quoted first argument has 5002 characters and the buffer 16 bytes, so a skipped argument
// must not use up capacity. Only halt and 7 are stored, 7 bytes with their zeros.
TEST(CommandLine, SkipsLeadingArgumentsOfAnyLength) {
    const std::string line = "\"" + std::string(5000, 'p') + " q\" halt 7";
    char out[16];
    const std::size_t n = platform::split_command_line(line.c_str(), out, sizeof out, 1);
    EXPECT_EQ(std::string(out, n), "halt\0" "7\0"s);
}

// Both arguments need 8 bytes but the capacity is 4, which abc and its zero fill. The fifth byte
// is beyond the capacity, and its x must survive.
TEST(CommandLine, StopsAtTheCapacity) {
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(platform::split_command_line("abc def", out, 4), 4u);
    EXPECT_EQ(std::string(out, 5), "abc\0x"s);
}

}  // namespace
