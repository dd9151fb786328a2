// The format-real tool from outside: answers, malformed lines, raw values.
#include <gtest/gtest.h>

#include <string>

#include "process.h"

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

TEST(FormatRealTool, EmptyInputIsNoWork) {
    const e2e::Result r = e2e::run(tool, {}, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
}

struct BadLine {
    const char* input;
    const char* message;
};

class FormatRealToolRejects : public ::testing::TestWithParam<BadLine> {};

TEST_P(FormatRealToolRejects, NamesTheLineAfterAnsweringThoseBefore) {
    const BadLine& c = GetParam();
    const e2e::Result r = e2e::run(tool, {}, std::string("5 0 -1 1\n") + c.input + "\n5 0 -1 1\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "[ 5.0E+000]\n");
    EXPECT_EQ(r.err, std::string("format-real: line 2: ") + c.message + "\n");
}

const BadLine bad_lines[] = {
    {"abc 0 -1 1", "bad VALUE"},
    {"0x1p3 0 -1 1", "bad VALUE"},
    {"0x123 0 -1 1", "bad VALUE"},
    {"0x3FFF800000000000000G 0 -1 1", "bad VALUE"},
    {"5 x -1 1", "bad WIDTH"},
    {"5 99999999999 -1 1", "bad WIDTH"},
    {"5 0 1.5 1", "bad DECIMALS"},
    {"5 0 -1 6", "KIND must be 0 to 5"},
    {"5 0 -1 -1", "KIND must be 0 to 5"},
    {"5 0 -1", "expected VALUE WIDTH DECIMALS KIND"},
    {"5 0 -1 1 extra", "expected VALUE WIDTH DECIMALS KIND"},
    {"", "expected VALUE WIDTH DECIMALS KIND"},
};
INSTANTIATE_TEST_SUITE_P(Lines, FormatRealToolRejects, ::testing::ValuesIn(bad_lines));

TEST(FormatRealTool, RejectsOverlongLines) {
    const e2e::Result r = e2e::run(tool, {}, "5 0 -1 1\n" + std::string(1001, '5') + " 0 -1 1\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "[ 5.0E+000]\n");
    EXPECT_EQ(r.err, "format-real: line 2: line longer than 1000 bytes\n");
}

}  // namespace
