// Each tool's --version: its name and the project's version, on standard
// output, with status 0. hypotenuse takes no arguments and answers none.
#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace {

TEST(ToolVersion, EachToolNamesItselfAndTheProjectsVersion) {
    struct Case {
        std::string program;
        std::string name;
        std::string line_end;  // the probe's lines end as the program's do
    };
    const Case cases[] = {
        {e2e::program(FORMAT_REAL_PATH), "format-real", "\n"},
        {e2e::program(PROBE_PATH), "runtime-probe", "\r\n"},
        {SYMBOLIZE_PATH, "symbolize-report", "\n"},
    };
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(c.program, {.args = {"--version"}});
        EXPECT_EQ(r.exit_status, 0) << c.name;
        EXPECT_EQ(r.out, c.name + " (hypotenuse) " RT_PROJECT_VERSION + c.line_end);
        EXPECT_EQ(r.err, "") << c.name;
    }
}

// The symbolizer's source is a template that the build fills in: run as
// it stands, it has no version to give, and says so.
TEST(ToolVersion, TheSymbolizersSourceHasNone) {
    const e2e::Result r =
        e2e::run(std::string(RT_SOURCE_DIR) + "/tools/symbolize-report", {.args = {"--version"}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "symbolize-report: this is the source's copy, with no version: run the "
                     "build folder's\n");
}

// The program ignores its arguments, --version among them: it runs as
// without them.
TEST(ToolVersion, HypotenuseIgnoresItsArguments) {
    const e2e::Result r =
        e2e::run(e2e::program(HYPOTENUSE_PATH), {.args = {"--version", "--help"}}, "\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "c =  5.000000000000000E+000\r\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
