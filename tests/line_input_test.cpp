/*
 * Drives read_line_end over scripted reads and checks three things: the bytes left for the next
 * caller, the number of read calls, and io_result. The table covers line ends, byte 26 and the end
 * of input, with data split between reads at awkward places. The tests after it replace data by
 * error numbers. io_result is shared, so it is cleared before each stream is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "scripted_io.h"
#include "textio/text_stream.h"

namespace {

using namespace textio;

struct LineCase {
    const char* label;
    std::vector<std::string> chunks;  // what each read delivers; then the end of input
    std::string left;                 // bytes still unconsumed afterwards
    int reads;                        // read calls made
};

// What is left in the buffer and in the script after one read_line_end.
std::string unconsumed(const TextStream& s) {
    // Buffered bytes were read earlier, so they come before the chunks the script still holds.
    std::string rest(s.buffer + s.buffer_pos, s.buffer + s.buffer_end);
    for (const auto& step : ScriptedIo::reads) rest += step.bytes;
    return rest;
}

// Keeps the count outside the test body, where a lambda without captures can reach it. It lasts
// from case to case, so each case sets it back to 0.
int* counter() {
    static int count = 0;
    return &count;
}

class ReadLineEnd : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineEnd, ConsumesExactlyOneLine) {
    const LineCase& c = GetParam();
    ScriptedIoScope scope;
    for (const std::string& chunk : c.chunks) ScriptedIo::reads.push_back({chunk, 0});
    int reads = 0;
    // Counts the call, then passes it on to the script: a needless extra read shows even when the
    // bytes left are right.
    platform::internal::io_syscalls.read = [](int fd, void* d, std::size_t n) {
        ++*counter();
        return ScriptedIo::read(fd, d, n);
    };
    *counter() = 0;
    TextStream s = {};
    io_result = 0;
    open_standard_stream(s, mode_input, 0);
    read_line_end(s);
    reads = *counter();
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(unconsumed(s), c.left) << c.label;
    EXPECT_EQ(reads, c.reads) << c.label;
}

// The read counts follow from a buffer of 256 bytes. The long line is 3000 bytes, LF and z, 3002
// in all: eleven reads bring 2816, and the twelfth brings the LF.
const LineCase line_cases[] = {
    {"LF", {"abc\nrest"}, "rest", 1},
    {"CR LF taken as one", {"abc\r\nrest"}, "rest", 1},
    {"CR alone", {"abc\rrest"}, "rest", 1},
    {"LF CR: the CR begins the next line", {"\n\rnext"}, "\rnext", 1},
    {"only CR LF", {"\r\n"}, "", 1},
    {"CR last in the data reads again and takes the LF", {"abc\r", "\nnext"}, "next", 2},
    {"CR last in the data, then other bytes", {"abc\r", "next"}, "next", 2},
    {"CR at the very end of the input", {"abc\r"}, "", 2},
    {"LF last in the data reads no more", {"abc\n", "next"}, "next", 1},
    {"no line end, then end of input", {"abc"}, "", 2},
    {"empty input", {}, "", 1},
    {"byte 26 first is not consumed", {"\x1a" "abc\n"}, "\x1a" "abc\n", 1},
    {"byte 26 stops the line", {"ab\x1a" "cd\n"}, "\x1a" "cd\n", 1},
    {"byte 26 after CR", {"ab\r\x1a"}, "\x1a", 1},
    {"byte 26 at the start of new data", {"ab", "\x1a" "cd"}, "\x1a" "cd", 2},
    {"only the first of several lines", {"one\ntwo\nthree\n"}, "two\nthree\n", 1},
    {"a long line across reads", {std::string(3000, 'x') + "\nz"}, "z", 12},
    // A read asks for the whole buffer: one byte less would leave the line
    // end for a second read.
    {"a line end as the buffer's last byte", {std::string(255, 'x') + "\nrest"}, "rest", 1},
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

INSTANTIATE_TEST_SUITE_P(Cases, ReadLineEnd, ::testing::ValuesIn(line_cases),
                         case_names::by(&LineCase::label));

// EPIPE has an error code of its own, 109, yet on input it must leave io_result at 0.
TEST(ReadLineEndFailures, BrokenPipeIsTheEndOfInput) {
    ScriptedIoScope scope;
    ScriptedIo::reads.push_back({"", -EPIPE});
    TextStream s = {};
    io_result = 0;
    open_standard_stream(s, mode_input, 0);
    read_line_end(s);
    EXPECT_EQ(io_result, 0);
}

TEST(ReadLineEndFailures, OtherReadErrorsAreRecorded) {
    const struct {
        long error;
        std::uint16_t expected;
    } cases[] = {{-EBADF, 6}, {-EIO, 1117}, {-EISDIR, 5}, {-EFAULT, 998}};
    for (const auto& c : cases) {
        ScriptedIoScope scope;
        ScriptedIo::reads.push_back({"", c.error});
        TextStream s = {};
        io_result = 0;
        open_standard_stream(s, mode_input, 0);
        read_line_end(s);
        EXPECT_EQ(io_result, c.expected) << c.error;
    }
    // The last case leaves 998 here, which later tests must not inherit.
    io_result = 0;
}

// The interruption must neither show in io_result nor count as the end of input: the second read
// brings the line, and cd stays.
TEST(ReadLineEndFailures, InterruptedReadIsRetried) {
    ScriptedIoScope scope;
    ScriptedIo::reads.push_back({"", -EINTR});
    ScriptedIo::reads.push_back({"ab\ncd", 0});
    TextStream s = {};
    io_result = 0;
    open_standard_stream(s, mode_input, 0);
    read_line_end(s);
    EXPECT_EQ(io_result, 0);
    EXPECT_EQ(unconsumed(s), "cd");
}

}  // namespace
