// The Windows programs at a console, as a person meets them: under Wine a
// terminal reaches the program through Wine's own console, which reads the
// terminal itself and draws the program's output on it. The console
// changes no byte the program writes; it wraps what it draws in escape
// sequences of its own (the cursor hidden while it draws, and shown after),
// which are set aside here. Its first second after start may drop a typed
// key, so each case waits for the program's line before it types, and
// types the keys that end the run again while the program still runs: the
// line can come within that second. On Linux the terminal cases of the
// other groups cover the same.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "process.h"
#include "report_parse.h"

namespace {

using e2e::Endpoint;

const std::string program = e2e::program(HYPOTENUSE_PATH);
const std::string probe = e2e::program(PROBE_PATH);
const std::string format_real = e2e::program(FORMAT_REAL_PATH);
const std::string line = "c =  5.000000000000000E+000\r\n";

using e2e::drawn;

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::on_windows()) GTEST_SKIP() << "Wine's console; on Linux the terminal cases run";
    }

    // Reads what the console draws until it holds `text`.
    bool wait_for(e2e::Child& child, const std::string& text) {
        const std::time_t deadline = std::time(nullptr) + e2e::patience_ms() / 1000;
        while (drawn(seen_).find(text) == std::string::npos) {
            if (std::time(nullptr) > deadline || !child.running()) return false;
            seen_ += child.read_available(200);
        }
        return true;
    }

    // Types `keys`, which end the run, again every few seconds while the
    // program still runs.
    static void type_to_the_end(e2e::Child& child, const std::string& keys) {
        child.write_input(keys);
        for (int again = 0; again < 5 && !child.wait_for_exit(3000); ++again) {
            child.write_input(keys);
        }
    }

    e2e::Result finish(e2e::Child& child) {
        e2e::Result r = child.finish(e2e::patience_ms());
        r.out = drawn(seen_ + r.out);
        return r;
    }

    std::string seen_;
};

TEST_F(Console, TheLineComesBeforeTheWaitAndEnterEndsIt) {
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty});
    ASSERT_TRUE(wait_for(child, line)) << drawn(seen_);
    EXPECT_TRUE(child.running()) << "it waits for the line";
    type_to_the_end(child, "\r");
    const e2e::Result r = finish(child);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.substr(0, line.size()), line);
}

TEST_F(Console, ALineTypedInPiecesEndsItAtItsEnd) {
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty});
    ASSERT_TRUE(wait_for(child, line)) << drawn(seen_);
    for (const char* piece : {"ty", "ped ", "line"}) {
        child.write_input(piece);
        const timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        EXPECT_TRUE(child.running()) << "no line end yet after '" << piece << "'";
    }
    type_to_the_end(child, "\r");
    const e2e::Result r = finish(child);
    EXPECT_EQ(r.exit_status, 0);
}

// Ctrl+Z, then Enter, as a console user ends the input: byte 26 ends the
// line's reading without being consumed, and the run ends with 0.
TEST_F(Console, CtrlZEndsTheInput) {
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty});
    ASSERT_TRUE(wait_for(child, line)) << drawn(seen_);
    type_to_the_end(child, "\x1a\r");
    const e2e::Result r = finish(child);
    EXPECT_EQ(r.exit_status, 0);
}

// The report on a console: each line at its line end, the walk stopped
// after nine frame lines.
TEST_F(Console, TheReportWalksNineFrames) {
    e2e::Child child(probe, {.args = {"frames", "20"}, .in = Endpoint::pty, .out = Endpoint::pty,
                             .err = Endpoint::pty});
    const e2e::Result r = finish(child);
    EXPECT_EQ(r.exit_status, 2);
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.frames.size(), 9u);
    EXPECT_TRUE(report.ends_with_empty_line) << r.out;
}

// Input from the console, output to a pipe: nothing is drawn while the
// program waits, Enter ends it, and the pipe gets the line at the end,
// with no byte of the console's.
TEST_F(Console, InputFromTheConsoleOutputToAPipe) {
    e2e::Child child(program, {.in = Endpoint::pty, .out = Endpoint::pipe, .err = Endpoint::pty});
    // Nothing to wait for: the program writes nothing before the end.
    type_to_the_end(child, "\r");
    const e2e::Result r = child.finish(e2e::patience_ms());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, line);
}

// format-real at a console answers each line when it ends, while it still
// runs; a malformed line ends it with its message.
TEST_F(Console, FormatRealAnswersEachLineWhenItEnds) {
    e2e::Child child(format_real, {.in = Endpoint::pty, .out = Endpoint::pty, .err = Endpoint::pty});
    // Its first line may meet the console's first second: typed again until
    // its answer comes.
    for (int tries = 0; tries < 10 && drawn(seen_).find("[5.00]") == std::string::npos; ++tries) {
        child.write_input("5 1 2 1\r");
        seen_ += child.read_available(3000);
    }
    ASSERT_TRUE(wait_for(child, "[5.00]")) << drawn(seen_);
    EXPECT_TRUE(child.running()) << "it waits for the next line";
    child.write_input("-2 0 -1 1\r");
    ASSERT_TRUE(wait_for(child, "[-2.0E+000]")) << drawn(seen_);
    EXPECT_TRUE(child.running()) << "it waits for the next line";
    type_to_the_end(child, "bad\r");
    const e2e::Result r = finish(child);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("format-real: -:"), std::string::npos) << r.out;
}

}  // namespace
