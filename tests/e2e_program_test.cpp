// The program as a user runs it: exact bytes and exit status with its
// standard handles on pipes, files, /dev/null, a terminal and closed
// descriptors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "case_names.h"
#include "process.h"

namespace {

using e2e::Endpoint;

const std::string program = e2e::program(HYPOTENUSE_PATH);
const std::string line = "c =  5.000000000000000E+000\r\n";

TEST(Program, OnATerminalTheLineArrivesBeforeTheWaitAndEnterEndsIt) {
    if (const char* why = e2e::why_not_here(Endpoint::pty)) GTEST_SKIP() << why;
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty});
    EXPECT_EQ(child.read_at_least(line.size(), e2e::patience_ms()), line);
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms()));
    EXPECT_TRUE(child.running());
    child.write_input("\n");
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line) << "nothing more than the line";
}

TEST(Program, OnAPipeNothingIsWrittenWhileItWaits) {
    e2e::Child child(program, {});
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms()));
    EXPECT_EQ(child.read_available(100), "");
    child.write_input("\n");
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.err, "");
}

TEST(Program, ToAFileTheLineIsWrittenAtTheEnd) {
    const e2e::Result r = e2e::run(program, {.out = Endpoint::file}, "\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
}

TEST(Program, InputOnATerminalOutputToAPipe) {
    if (const char* why = e2e::why_not_here(Endpoint::pty)) GTEST_SKIP() << why;
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pipe, .err = Endpoint::pty});
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms()));
    EXPECT_EQ(child.read_available(100), "") << "a pipe gets the line only at the end";
    child.write_input("typed line\n");
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
}

// Every way the input can end or carry a line: the same line out, status 0.
struct InputCase {
    const char* label;
    Endpoint in;
    std::string input;
};

class ProgramInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ProgramInput, SameLineAndStatusZero) {
    const InputCase& c = GetParam();
    const e2e::Result r = e2e::run(program, {.in = c.in}, c.input);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << c.label;
    EXPECT_EQ(r.out, line) << c.label;
    EXPECT_EQ(r.err, "");
}

const InputCase input_cases[] = {
    {"/dev/null", Endpoint::dev_null, ""},
    {"empty file", Endpoint::file, ""},
    {"empty pipe closed by its writer", Endpoint::pipe, ""},
    {"one line", Endpoint::pipe, "\n"},
    {"several lines", Endpoint::pipe, "first\nsecond\nthird\n"},
    {"several lines in a file", Endpoint::file, "first\r\nsecond\r\n"},
    {"no line end", Endpoint::pipe, "abc"},
    {"byte 26 first", Endpoint::pipe, std::string("\x1a") + "rest\n"},
    {"a line of several kilobytes", Endpoint::pipe, std::string(20000, 'k') + "\nnext\n"},
    {"binary bytes", Endpoint::pipe, std::string("\0\xff\x80\r\x1b[0m", 8) + "\n"},
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, ProgramInput, ::testing::ValuesIn(input_cases),
                         case_names::by(&InputCase::label));

TEST(Program, ArgumentsChangeNothing) {
    const e2e::Result r =
        e2e::run(program, {.args = {"--help", "-v", "7", "", "über"}}, "\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
}

TEST(Program, StandardErrorClosedOrFullChangesNothing) {
    for (Endpoint err : {Endpoint::closed, Endpoint::dev_full, Endpoint::dev_null}) {
        const e2e::Result r = e2e::run(program, {.err = err}, "\n");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, line);
    }
}

TEST(Program, OutputToDevNullIsACharacterDevice) {
    const e2e::Result r = e2e::run(program, {.out = Endpoint::dev_null}, "\n");
    EXPECT_EQ(r.exit_status, 0);
}

// An input shared with the commands after the program (a shell's redirected
// group) keeps what the program's reads did not take: a read takes up to
// one buffer of 256 bytes, and none is made after the line end.
TEST(Program, ASharedInputKeepsWhatFollowsTheBufferThatHeldTheLineEnd) {
    if (e2e::on_windows()) GTEST_SKIP() << "the shared input is a Linux shell's";
    const struct {
        const char* label;
        std::string input;
        std::string kept;
    } cases[] = {
        {"the line end as the buffer's last byte", std::string(255, 'x') + "\n" + "rest\n",
         "rest\n"},
        {"the line end as the next buffer's first byte", std::string(256, 'x') + "\n" + "rest\n",
         ""},
        {"a short line", "x\n" + std::string(300, 'r'), std::string(46, 'r')},
    };
    for (const auto& c : cases) {
        char path[] = "/tmp/shared-input-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_EQ(write(fd, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        close(fd);
        const std::string command = "('" + program + "' > /dev/null; exec cat) < " + path;
        const e2e::Result r = e2e::run("/bin/sh", {.args = {"-c", command}});
        unlink(path);
        EXPECT_EQ(r.out, c.kept) << c.label;
        EXPECT_EQ(r.exit_status, 0) << c.label;
    }
}

// Arbitrary input, of any length and content, ends the run after its first
// line end with the same output and status.
TEST(Program, AnyInputIsConsumedWithoutError) {
    unsigned seed = 12345;
    for (int round = 0; round < 20; ++round) {
        std::string input;
        const int length = static_cast<int>((seed = seed * 1103515245 + 12345) % 3000);
        for (int i = 0; i < length; ++i) {
            input += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        }
        const e2e::Result r = e2e::run(program, {}, input);
        ASSERT_EQ(r.exit_status, 0) << "round " << round;
        ASSERT_EQ(r.out, line);
    }
}

}  // namespace

namespace {

// A non-blocking terminal whose output is full while input waits on it: the
// program sleeps until the output drains, rather than spinning on the
// input's readiness.
TEST(Program, AFullNonBlockingTerminalIsSleptOnWhileInputWaits) {
    if (const char* why = e2e::why_not_here(Endpoint::pty)) GTEST_SKIP() << why;
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty,
                               .full_terminal_output = true});
    child.write_input("\nmore input\n");
    const timespec second = {1, 0};
    nanosleep(&second, nullptr);
    EXPECT_TRUE(child.running()) << "the output is still full";
    EXPECT_LT(child.cpu_ms(), 200) << "a second of waiting takes no processor time";
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
}

TEST(Program, NonBlockingInputStillWaitsForTheLine) {
    e2e::Child child(program, {.nonblocking_input = true});
    ASSERT_TRUE(child.wait_until_polling(e2e::patience_ms()))
        << "it waits for input instead of failing with EAGAIN";
    // The line wakes the wait while the writer stays open: the wait is for
    // data, not only for the end of the input.
    child.write_input("\n");
    EXPECT_TRUE(child.wait_for_exit(e2e::patience_ms())) << "the line did not end the wait";
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
}

}  // namespace
