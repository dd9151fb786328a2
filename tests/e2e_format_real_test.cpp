// The format-real tool from outside: answers, malformed lines, raw values.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "process.h"
#include "usage_answer.h"

namespace {

const std::string tool = e2e::program(FORMAT_REAL_PATH);

TEST(FormatRealTool, AnswersEachLine) {
    const e2e::Result r = e2e::run(tool, {},
                                   "5 -32767 -1 1\n"
                                   "0.1 -32767 -1 1\n"
                                   "-0 0 2 1\n"
                                   "inf 2 -1 1\n"
                                   "nan 0 -1 1\n"
                                   "0x3FFF8000000000000000 -32767 -1 2\n"
                                   "0x7FFF0000000000000000 0 -1 1\r\n"
                                   "  5\t9  -1   1  \n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out,
              "[ 5.000000000000000E+000]\n"
              "[ 1.000000000000000E-001]\n"
              "[-0.00]\n"
              "[+Inf]\n"
              "[Nan]\n"
              "[ 1.0000000000000000E+0000]\n"
              "[+Inf]\n"
              "[ 5.0E+000]\n");
    EXPECT_EQ(r.err, "");
}

// -h and --help give the usage and status 0; an unknown option, or one of
// those with other arguments, is a usage error: named on standard error,
// with status 2, and nothing is read.
TEST(FormatRealTool, HelpAndWhatIsWrongWithAnArgument) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string first_error_line;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--help", "x"}, 2, "format-real: --help takes no other argument"},
        {{"-h", "x"}, 2, "format-real: -h takes no other argument"},
        {{"x", "-h"}, 2, "format-real: -h takes no other argument"},
        {{"--version", "-"}, 2, "format-real: --version takes no other argument"},
        {{"-x"}, 2, "format-real: unknown option '-x'"},
        {{"-", "--width"}, 2, "format-real: unknown option '--width'"},
    };
    const e2e::Usage usage = {"usage: format-real [FILE]...\n",
                              {"  KIND      ", "-32767\n            means no width",
                               "no more than 255 in all", "FILE:LINE", "  --version   ",
                               "Exit status: 0 ", "2 for a wrong argument"},
                              "format-real"};
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(tool, {.args = c.args}, "5 0 -1 1\n");
        e2e::expect_usage_answer(r, usage, c.status, c.first_error_line + "\n", c.args[0]);
    }
}

// The named specials in any case and with a sign, and a raw value's
// hexadecimal digits and its 0x in either case.
TEST(FormatRealTool, ValuesAsTheUsageSpellsThem) {
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"INF 0 -1 1", "[+Inf]"},
        {"+Inf 0 -1 1", "[+Inf]"},
        {"-inf 0 -1 1", "[-Inf]"},
        {"-INF 0 -1 1", "[-Inf]"},
        {"NaN 0 -1 1", "[Nan]"},
        {"-nan 0 -1 1", "[Nan]"},
        {"+NAN 0 -1 1", "[Nan]"},
        {"0x3fff8000000000000000 0 -1 2", "[ 1.0E+0000]"},
        {"0X3FFF8000000000000000 0 -1 2", "[ 1.0E+0000]"},
        {"0xbFfF8000000000000000 0 -1 2", "[-1.0E+0000]"},
    };
    std::string input, expected;
    for (const Case& c : cases) {
        input += std::string(c.line) + "\n";
        expected += std::string(c.answer) + "\n";
    }
    const e2e::Result r = e2e::run(tool, {}, input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST(FormatRealTool, EmptyInputIsNoWork) {
    const e2e::Result r = e2e::run(tool, {}, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
}

struct BadLine {
    std::string input;
    const char* message;
};

class FormatRealToolRejects : public ::testing::TestWithParam<BadLine> {};

TEST_P(FormatRealToolRejects, NamesTheLineAfterAnsweringThoseBefore) {
    const BadLine& c = GetParam();
    const e2e::Result r = e2e::run(tool, {}, "5 0 -1 1\n" + c.input + "\n5 0 -1 1\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "[ 5.0E+000]\n");
    EXPECT_EQ(r.err, std::string("format-real: -:2: ") + c.message + "\n");
}

constexpr char bad_value[] =
    "VALUE must be a decimal number, inf or nan, or 0x and 20 hexadecimal digits";
constexpr char bad_width[] = "WIDTH must be a whole number from -2147483648 to 2147483647";
constexpr char bad_decimals[] =
    "DECIMALS must be a whole number from -2147483648 to 2147483647";
constexpr char bad_kind[] =
    "KIND must be 0 to 5 (0 single, 1 double, 2 extended, 3 int64, 4 fixed4, 5 float128)";
constexpr char bad_count[] = "expected 4 fields, VALUE WIDTH DECIMALS KIND, separated by blanks";
constexpr char empty_line[] = "empty line; expected VALUE WIDTH DECIMALS KIND";

const BadLine bad_lines[] = {
    {"abc 0 -1 1", bad_value},
    {"0x1p3 0 -1 1", bad_value},
    {"0x123 0 -1 1", bad_value},
    {"0x3FFF800000000000000G 0 -1 1", bad_value},
    {"5 x -1 1", bad_width},
    {"5 99999999999 -1 1", bad_width},
    {"5 2147483648 -1 1", bad_width},
    {"5 -2147483649 -1 1", bad_width},
    {"5 - -1 1", bad_width},
    {"5 1x -1 1", bad_width},
    {"5 0 -1 00000000000000000009", bad_kind},
    {"5 0 1.5 1", bad_decimals},
    {"5 0 -1 6", bad_kind},
    {"5 0 -1 -1", bad_kind},
    {"5 0 -1", bad_count},
    {"5 0 -1 1 extra", bad_count},
    {"", empty_line},
    {" \t ", empty_line},
    {"+-5 0 -1 1", bad_value},
    {"infinity 0 -1 1", bad_value},
    {"-Infinity 0 -1 1", bad_value},
    {"nan(1) 0 -1 1", bad_value},
    {"in 0 -1 1", bad_value},
    {"0x3FFF800000000000000 0 -1 2", bad_value},    // 19 digits
    {"0x3FFF80000000000000000 0 -1 2", bad_value},  // 21 digits
    {"-0x3FFF8000000000000000 0 -1 2", bad_value},  // a raw value has its sign inside
    {"5 ++1 -1 1", bad_width},
    {"5 +-1 -1 1", bad_width},
    {"5 + -1 1", bad_width},
    // A NUL anywhere, even after the last field, makes the line malformed.
    {std::string("5 1 2 1\0garbage", 15), "line holds a NUL byte"},
    {std::string("5\0 1 2 1", 9), "line holds a NUL byte"},
    {std::string(1001, '5') + " 0 -1 1", "line longer than 1000 bytes"},
    // A CR that is not the one of a CR LF: inside the line, or doubled.
    {"5 0 -1\r1", "a CR without its LF; a line ends in LF or CR LF"},
    {"5 0 -1 1\r\r", "a CR without its LF; a line ends in LF or CR LF"},
};
// A case is its line: GoogleTest prints it quoted, and its name spells it out.
void PrintTo(const BadLine& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

INSTANTIATE_TEST_SUITE_P(Lines, FormatRealToolRejects, ::testing::ValuesIn(bad_lines),
                         case_names::by(&BadLine::input));

// The input's last line may go without a line end, but a CR there is no
// line end: it is named as the stray CR it is, not as a bad KIND.
TEST(FormatRealTool, ALastLineEndingInALoneCrIsNamedAsSuch) {
    const e2e::Result bare = e2e::run(tool, {}, "5 0 -1 1\n5 0 -1 1");
    EXPECT_EQ(bare.exit_status, 0) << bare.err;
    EXPECT_EQ(bare.out, "[ 5.0E+000]\n[ 5.0E+000]\n");
    const e2e::Result r = e2e::run(tool, {}, "5 0 -1 1\n5 0 -1 1\r");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "[ 5.0E+000]\n");
    EXPECT_EQ(r.err, "format-real: -:2: a CR without its LF; a line ends in LF or CR LF\n");
}

// Files for the FILE arguments, in a folder of their own that goes with
// the fixture; each named as the program under test is given it.
class FormatRealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/format-real-files-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        for (const std::string& path : made_) std::remove(path.c_str());
        rmdir(folder_.c_str());
    }
    // A file holding `bytes`; `name` as the program is to be given it.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f == nullptr) return path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        made_.push_back(path);
        return argument(path);
    }
    std::string missing() { return argument(folder_ + "/no-such-file"); }
    std::string folder() { return argument(folder_); }

private:
    static std::string argument(const std::string& path) {
        return e2e::on_windows() ? e2e::wine_path(path) : path;
    }
    std::string folder_;
    std::vector<std::string> made_;
};

// Each FILE in the order given, - standard input, standard input when none
// is given; -- ends the options; a last line without its line end is
// still a line of its own file.
TEST_F(FormatRealFiles, EachFileInTurnAndStandardInputAsDash) {
    const std::string a = file("a", "1 0 -1 1\n2 0 -1 1\n");
    const std::string b = file("b", "3 0 -1 1");
    const std::string dash = file("-named", "4 0 -1 1\r\n");
    const std::string answers_a = "[ 1.0E+000]\n[ 2.0E+000]\n";
    const std::string answer_b = "[ 3.0E+000]\n";
    const std::string answer_dash = "[ 4.0E+000]\n";
    const std::string answer_in = "[ 5.0E+000]\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{}, answer_in},
        {{"-"}, answer_in},
        {{a}, answers_a},
        {{a, b}, answers_a + answer_b},
        {{b, a}, answer_b + answers_a},
        {{a, "-", b}, answers_a + answer_in + answer_b},
        {{"-", "-"}, answer_in},  // the second finds the input at its end
        {{"--", dash}, answer_dash},
        {{a, "--", dash, "-"}, answers_a + answer_dash + answer_in},
    };
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(tool, {.args = c.args}, "5 0 -1 1\n");
        std::string what;
        for (const std::string& arg : c.args) what += " " + arg;
        EXPECT_EQ(r.exit_status, 0) << what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
    }
}

// A FILE that cannot be opened or read is named with the system's reason;
// the others are still read, and the status is 1.
TEST_F(FormatRealFiles, AFileThatCannotBeReadIsNamedAndTheOthersAreRead) {
    const std::string a = file("a", "1 0 -1 1\n");
    const std::string b = file("b", "3 0 -1 1\n");
    struct Case {
        std::string unreadable;
        const char* reason;
    };
    std::vector<Case> cases = {{missing(), "No such file or directory"}};
    // Opened, then refused by its first read: a folder, on Linux.
    if (!e2e::on_windows()) cases.push_back({folder(), "Is a directory"});
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(tool, {.args = {a, c.unreadable, "-", b}}, "5 0 -1 1\n");
        EXPECT_EQ(r.exit_status, 1) << c.reason;
        EXPECT_EQ(r.out, "[ 1.0E+000]\n[ 5.0E+000]\n[ 3.0E+000]\n") << c.reason;
        EXPECT_EQ(r.err, "format-real: " + c.unreadable + ": " + c.reason + "\n");
    }
}

// A malformed line is named by its file and its line there, the lines
// before it answered; nothing after it is read.
TEST_F(FormatRealFiles, AMalformedLineIsNamedByItsFileAndLine) {
    const std::string a = file("a", "1 0 -1 1\n2 0 -1 1\n");
    const std::string bad = file("bad", "6 0 -1 1\nx 0 -1 1\n7 0 -1 1\n");
    const std::string b = file("b", "3 0 -1 1\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{a, bad, b}, "", "[ 1.0E+000]\n[ 2.0E+000]\n[ 6.0E+000]\n",
         "format-real: " + bad + ":2: " + bad_value + "\n"},
        {{a, "-", b}, "5 0 -1 1\n5 0 -1\n", "[ 1.0E+000]\n[ 2.0E+000]\n[ 5.0E+000]\n",
         std::string("format-real: -:2: ") + bad_count + "\n"},
    };
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(tool, {.args = c.args}, c.input);
        EXPECT_EQ(r.exit_status, 1) << c.err;
        EXPECT_EQ(r.out, c.out) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// Windows has no SIGPIPE: there a reader that has gone is a failed write,
// named by what it is, with status 1.
TEST(FormatRealTool, OnWindowsAReaderThatHasGoneIsAFailedWrite) {
    if (!e2e::on_windows()) GTEST_SKIP() << "on Linux it ends by SIGPIPE";
    const e2e::Result r = e2e::run(tool, {.out = e2e::Endpoint::broken_pipe}, "5 1 2 1\n");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "format-real: cannot write standard output: Broken pipe\n");
}

TEST(FormatRealTool, SignsAndRangesAsADecimalNumberHasThem) {
    const e2e::Result r = e2e::run(tool, {},
                                   "+5 +9 +1 +1\n"
                                   "-5 -0 -1 1\n"
                                   "1e999 0 -1 1\n"
                                   "-1e999 0 -1 1\n"
                                   "1e-999 0 -1 1\n"
                                   "4.9406564584124654e-324 0 -1 1\n"
                                   ".5 0 1 1\n"
                                   "5. 0 1 1\n"
                                   "5 -2147483648 00000000000000000001 1\n"
                                   "5 2147483647 -1 1\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[      5.0]\n"
              "[-5.0E+000]\n"
              "[+Inf]\n"
              "[-Inf]\n"
              "[ 0.0E+000]\n"
              "[ 4.9E-324]\n"
              "[0.5]\n"
              "[5.0]\n"
              "[5.0]\n"
              "[" + std::string(232, ' ') + " 5.000000000000000E+000]\n");
}

// Very small and very large values, whose digits come from a bracket of
// the chain of steps by ten or, where the bracket leaves them open (the
// four after 1e29), from the chain itself; and extended values beyond the
// chains that are bracketed. On every target, so that the arithmetic
// without a 128-bit type (i386) gives the same bytes.
TEST(FormatRealTool, VerySmallAndVeryLargeValues) {
    const e2e::Result r = e2e::run(tool, {},
                                   "1e-300 -32767 -1 1\n"
                                   "2.2250738585072014e-308 -32767 -1 1\n"
                                   "1e300 -32767 -1 1\n"
                                   "1.7976931348623157e308 -32767 -1 1\n"
                                   "123456789012345678901234567890 -32767 -1 1\n"
                                   "9.4713720313189387e+224 -32767 -1 1\n"
                                   "7.1064723658475514e-298 -32767 -1 1\n"
                                   "4.4715297093689545e-175 -32767 -1 1\n"
                                   "9.5298782657139196e+307 -32767 -1 1\n"
                                   "0x00018000000000000000 -32767 -1 2\n"
                                   "0x7FFEFFFFFFFFFFFFFFFF -32767 -1 2\n"
                                   "0x3C0F8000000000000000 -32767 -1 5\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[ 1.000000000000000E-300]\n"
              "[ 2.225073858507201E-308]\n"
              "[ 1.000000000000000E+300]\n"
              "[ 1.797693134862316E+308]\n"
              "[ 1.234567890123457E+029]\n"
              "[ 9.471372031318939E+224]\n"
              "[ 7.106472365847551E-298]\n"
              "[ 4.471529709368954E-175]\n"
              "[ 9.529878265713920E+307]\n"
              "[ 3.3621031431120935E-4932]\n"
              "[ 1.1897314953572318E+4932]\n"
              "[ 3.6455610097781987E-0304]\n");
}

// A line of `bytes` bytes that is valid: the fields, then blanks.
std::string padded_line(std::size_t bytes) {
    std::string line = "5 0 -1 1";
    line.resize(bytes, ' ');
    return line;
}

TEST(FormatRealTool, TheLineEndDoesNotCountTowardsTheLimit) {
    for (const char* end : {"\n", "\r\n", ""}) {
        const e2e::Result ok = e2e::run(tool, {}, padded_line(1000) + end);
        EXPECT_EQ(ok.exit_status, 0) << ok.err;
        EXPECT_EQ(ok.out, "[ 5.0E+000]\n");
        const e2e::Result over = e2e::run(tool, {}, padded_line(1001) + end);
        EXPECT_EQ(over.exit_status, 1);
        EXPECT_EQ(over.err, "format-real: -:1: line longer than 1000 bytes\n");
    }
    // The limit holds for every line, wherever the line starts in what a
    // read delivered.
    for (int before : {1, 7, 100, 1000}) {
        std::string lines;
        for (int i = 0; i < before; ++i) lines += "1 -32767 -1 1\n";
        std::string answers;
        for (int i = 0; i < before; ++i) answers += "[ 1.000000000000000E+000]\n";
        const e2e::Result ok = e2e::run(tool, {}, lines + padded_line(1000) + "\n");
        EXPECT_EQ(ok.exit_status, 0) << before << ": " << ok.err;
        EXPECT_EQ(ok.out, answers + "[ 5.0E+000]\n") << before;
        const e2e::Result over = e2e::run(tool, {}, lines + padded_line(1001) + "\n" + "2 0 -1 1\n");
        EXPECT_EQ(over.exit_status, 1) << before;
        EXPECT_EQ(over.out, answers) << before;
        EXPECT_EQ(over.err, "format-real: -:" + std::to_string(before + 1) +
                                ": line longer than 1000 bytes\n");
    }
    // The line end split across two reads: 1,000 bytes and the CR in one,
    // the LF in the next, is a line of 1,000 bytes.
    {
        e2e::Child child(tool, {});
        child.write_input(padded_line(1000) + "\r");
        // Time to take the first piece, then the read that waits for more.
        const timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms())) << "the CR is waiting for what follows";
        child.write_input("\n");
        const e2e::Result split = child.finish();
        EXPECT_EQ(split.exit_status, 0) << split.err;
        EXPECT_EQ(split.out, "[ 5.0E+000]\n");
    }
    // A CR that ends no line is a byte of it.
    const e2e::Result cr = e2e::run(tool, {}, padded_line(1000) + "\r");
    EXPECT_EQ(cr.exit_status, 1);
}

TEST(FormatRealTool, AnEndlessLineIsRejectedAsSoonAsItPassesTheLimit) {
    if (e2e::on_windows()) GTEST_SKIP() << "the input comes through a Linux shell";
    const e2e::Result r =
        e2e::run("/bin/sh", {.args = {"-c", "exec '" + tool + "' < /dev/zero"}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "format-real: -:1: line longer than 1000 bytes\n");
}

TEST(FormatRealTool, AFailedReadIsAnErrorNotTheEnd) {
    const e2e::Result closed = e2e::run(tool, {.in = e2e::Endpoint::closed});
    EXPECT_EQ(closed.exit_status, 1);
    EXPECT_EQ(closed.err, "format-real: -: Bad file descriptor\n");
    if (e2e::on_windows()) GTEST_SKIP() << "a folder as input comes through a Linux shell";
    const e2e::Result folder = e2e::run("/bin/sh", {.args = {"-c", "exec '" + tool + "' < /"}});
    EXPECT_EQ(folder.exit_status, 1);
    EXPECT_EQ(folder.err, "format-real: -: Is a directory\n");
}

TEST(FormatRealTool, AFailedWriteIsNamedAndNotSuccess) {
    struct Case {
        e2e::Endpoint out;
        const char* reason;
        bool file_size_limit;  // a limit of 0 bytes, not an end by SIGXFSZ
    };
    for (const Case& c : {Case{e2e::Endpoint::dev_full, "No space left on device", false},
                          Case{e2e::Endpoint::closed, "Bad file descriptor", false},
                          Case{e2e::Endpoint::file, "File too large", true}}) {
        if (c.file_size_limit && e2e::on_windows()) continue;  // a Linux resource limit
        e2e::Options options = {.out = c.out};
        if (c.file_size_limit) options.limits = {{RLIMIT_FSIZE, 0}};
        const e2e::Result r = e2e::run(tool, options, "5 1 2 1\n");
        EXPECT_EQ(r.signal, 0) << c.reason;
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, std::string("format-real: cannot write standard output: ") + c.reason +
                             "\n");
    }
}

TEST(FormatRealTool, ANonBlockingInputIsWaitedFor) {
    e2e::Child child(tool, {.nonblocking_input = true});
    ASSERT_TRUE(child.wait_until_polling(e2e::patience_ms())) << "it waits instead of failing with EAGAIN";
    child.write_input("5 1 2 1\n");
    // Answered while the writer stays open: the wait wakes for data.
    EXPECT_EQ(child.read_at_least(7, e2e::patience_ms()), "[5.00]\n");
    child.write_input("-2 0 -1 1\n");
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "[5.00]\n[-2.0E+000]\n");
}

// At a terminal each line is answered when it ends, not at the end of the
// input.
TEST(FormatRealTool, AtATerminalEachLineIsAnsweredWhenItEnds) {
    if (const char* why = e2e::why_not_here(e2e::Endpoint::pty)) GTEST_SKIP() << why;
    e2e::Child child(tool, {.in = e2e::Endpoint::pty, .out = e2e::Endpoint::pty});
    ASSERT_TRUE(child.wait_until_reading(e2e::patience_ms())) << "the terminal is set up before we type";
    child.write_input("5 1 2 1\n");
    EXPECT_EQ(child.read_at_least(7, e2e::patience_ms()), "[5.00]\n");
    child.write_input("-2 0 -1 1\n");
    EXPECT_EQ(child.read_at_least(12, e2e::patience_ms()), "[-2.0E+000]\n");
    child.write_input("\x04");  // the end of the input, typed
    const e2e::Result r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

// A filter keeps SIGPIPE's default: when its reader goes away it ends by
// that signal, as the other filters of a pipeline do.
TEST(FormatRealTool, AReaderThatHasGoneEndsItBySigpipe) {
    if (e2e::on_windows()) GTEST_SKIP() << "Windows has no SIGPIPE";
    const e2e::Result r = e2e::run(tool, {.out = e2e::Endpoint::broken_pipe}, "5 1 2 1\n");
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(FormatRealTool, ANonBlockingOutputThatIsDrainedLateLosesNothing) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        input += std::to_string(i) + " 0 -1 1\n";
    }
    const e2e::Result r = e2e::run(
        tool, {.in = e2e::Endpoint::file, .nonblocking_output = true}, input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 100000u);
    EXPECT_EQ(r.out.substr(r.out.size() - 13), "[ 1.00E+005]\n") << "the last answer, 99999";
}

}  // namespace
