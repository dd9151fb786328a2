// Processor faults and other exceptions end to end: each becomes its
// numbered run-time error, with the report naming the faulting instruction.
// Every scenario but `raise` produces its fault for real.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "case_names.h"
#include "process.h"
#include "report_parse.h"

namespace {

using e2e::Endpoint;

const std::string probe = e2e::program(PROBE_PATH);

struct FaultCase {
    std::vector<std::string> args;
    unsigned number;
    const char* faulting_routine;  // where the error address lies; "" to skip
    const char* wine_differs = nullptr;  // why Wine gives another number, if it does
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, BecomesItsRunTimeError) {
    const FaultCase& c = GetParam();
    if (e2e::on_windows() && c.wine_differs != nullptr) GTEST_SKIP() << c.wine_differs;
    const e2e::Result r = e2e::run(probe, {.args = c.args});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0) << "never a death by signal";
    EXPECT_EQ(r.exit_status, static_cast<int>(c.number)) << "error output [" << r.err << "]";
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found) << "output [" << r.out << "], error output [" << r.err << "]";
    EXPECT_EQ(report.number, c.number);
    EXPECT_EQ(report.address, report.backtrace);
    EXPECT_FALSE(report.frames.empty());
    EXPECT_TRUE(report.ends_with_empty_line);
    if (*c.faulting_routine) {
        EXPECT_NE(e2e::function_at(probe, report.address).find(c.faulting_routine),
                  std::string::npos)
            << e2e::function_at(probe, report.address);
    }
}

const FaultCase fault_cases[] = {
    {{"div0"}, 200, "divide_by_zero"},
    {{"int-overflow"}, 215, "divide_overflowing",
     "Wine, 64-bit and 32-bit alike, reports every division trap as an integer division by "
     "zero, so a quotient that does not fit gives 200 there"},
    {{"fdiv0"}, 200, "real_divide_by_zero"},
    {{"sqrt-neg"}, 207, "square_root_of_negative"},
    {{"overflow"}, 205, "hypotenuse"},
    {{"null-read"}, 216, "read_null"},
    {{"null-write"}, 216, "write_null"},
    {{"bad-address"}, 216, ""},
    {{"illegal"}, 216, "illegal_instruction"},
    {{"privileged"}, 218, "privileged_instruction"},
    {{"breakpoint"}, 255, "breakpoint"},
    {{"stack-overflow"}, 202, "recurse_without_end"},
    {{"raise", "0xE0000001"}, 217, "platform_raise"},
    {{"raise", "0xC000008C"}, 201, ""},
    {{"raise", "0xC0000095"}, 215, ""},
    {{"raise", "0xC000013A"}, 217, ""},
    {{"raise", "0xC00000FD"}, 202, ""},
    {{"raise", "0xC0000005"}, 216, ""},
    {{"raise", "0xC0000093"}, 206, ""},
    {{"raise", "0x12345678"}, 255, ""},
    {{"raise", "0x80000003"}, 255, ""},
};
// A case is its probe's arguments: `div0`, `raise 0xC0000005`.
void PrintTo(const FaultCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << (&a == &c.args.front() ? "" : " ") << a;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Fault, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<FaultCase>& fault) {
                             return case_names::from_text(::testing::PrintToString(fault.param));
                         });

TEST(FaultAddress, IntegerDivisionNamesTheDividingInstruction) {
    for (const char* scenario : {"div0", "int-overflow"}) {
        const e2e::Result r = e2e::run(probe, {.args = {scenario}});
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << scenario << ": status " << r.exit_status << ", signal "
                                  << r.signal << ", timed out " << r.timed_out << ", output ["
                                  << r.out << "], error output [" << r.err << "]";
        EXPECT_NE(e2e::instructions_at(probe, report.address).first.find("idiv"),
                  std::string::npos)
            << scenario;
    }
}

// Whether the faulting routine needs no stack (a leaf's frame is the one a
// compiler drops first) or faults at the end of its body, next to the
// frame's tear-down, its own frame is there.
TEST(FaultAddress, FirstFrameLineIsTheFaultingRoutinesReturnAddress) {
    const struct {
        const char* scenario;
        const char* routine;
    } cases[] = {{"null-read", "read_null"}, {"null-write", "write_null"}};
    for (const auto& c : cases) {
        const e2e::Report report = e2e::parse_report(e2e::run(probe, {.args = {c.scenario}}).out);
        ASSERT_FALSE(report.frames.empty()) << c.scenario;
        const std::string call = e2e::instructions_at(probe, report.frames[0]).second;
        EXPECT_NE(call.find("call"), std::string::npos) << c.scenario << ": " << call;
        EXPECT_NE(call.find(c.routine), std::string::npos) << c.scenario << ": " << call;
    }
}

TEST(FaultAddress, OverflowStopsAtTheFirstSquare) {
    const e2e::Result r = e2e::run(probe, {.args = {"overflow"}});
    const e2e::Report report = e2e::parse_report(r.out);
    ASSERT_TRUE(report.found);
    const std::string where = e2e::function_at(probe, report.address);
    if (where.find("??:") != std::string::npos) {
        GTEST_SKIP() << "the binary has no line information (a build without -g)";
    }
    EXPECT_NE(where.find("hypotenuse.cpp:9"), std::string::npos) << where;
}

TEST(FaultAddress, UnreadableCodeAddressIsTheErrorAddress) {
    const e2e::Report report = e2e::parse_report(e2e::run(probe, {.args = {"bad-address"}}).out);
    ASSERT_TRUE(report.found);
    EXPECT_EQ(report.address % 4096, 0u) << "the first byte of the unreadable page";
}

TEST(FloatingPoint, TheUnitIsResetBeforeShutDown) {
    // An exit procedure prints the unit's state and uses it; after a fault
    // whose entry resets the unit, the control word is the program's, no
    // exception flag is left, and arithmetic works again.
    for (const char* scenario : {"fdiv0", "sqrt-neg", "overflow"}) {
        const e2e::Result r = e2e::run(probe, {.args = {scenario}});
        EXPECT_EQ(e2e::parse_report(r.out).before,
                  "fpu control 1332 status 00\r\n 1.000000000000000E+000\r\n")
            << scenario;
    }
}

// The unit is reset before the report only where the table says so: after
// 201, 202, 215 and 218 an exit procedure finds the control word that the
// program had loaded before the exception (037F, shown without its
// reserved bit 6), after the others the program's own.
TEST(FloatingPoint, OnlySomeErrorsResetTheUnit) {
    struct Case {
        const char* code;
        unsigned number;
        const char* control;
    };
    const Case cases[] = {
        {"0xC000008C", 201, "033F"}, {"0xC00000FD", 202, "033F"}, {"0xC0000095", 215, "033F"},
        {"0xC0000096", 218, "033F"}, {"0xC0000094", 200, "1332"}, {"0xC0000005", 216, "1332"},
        {"0xC000008F", 207, "1332"}, {"0xC0000091", 205, "1332"}, {"0xE0000001", 217, "1332"},
    };
    for (const Case& c : cases) {
        const e2e::Result r = e2e::run(probe, {.args = {"raise-after-fpu-change", c.code}});
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << c.code << ": " << r.out;
        EXPECT_EQ(report.number, c.number) << c.code;
        EXPECT_EQ(report.before.substr(0, 26),
                  std::string("fpu control ") + c.control + " status 00")
            << c.code;
    }
}

TEST(FloatingPoint, UnderflowIsMaskedAndGivesZero) {
    const e2e::Result r = e2e::run(probe, {.args = {"underflow"}});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, " 0.000000000000000E+000\r\n");
}

TEST(FaultInWalk, EndsTheWalkOnlyAndKeepsTheFirstStatus) {
    for (Endpoint out : {Endpoint::pipe, Endpoint::pty}) {
        if (!e2e::applies(out)) continue;
        const e2e::Result r = e2e::run(probe, {.args = {"fault-in-walk"}, .out = out});
        EXPECT_EQ(r.exit_status, 216);
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found) << r.out;
        EXPECT_EQ(report.number, 216u);
        EXPECT_EQ(report.frames.size(), 1u) << "the faulting routine's own line stays";
        EXPECT_TRUE(report.ends_with_empty_line);
    }
}

// A fault inside a guarded region goes through the fault filter and the
// error path back to the region, as a fault on a damaged frame chain or in
// the report's stack probe does; the routine around the region keeps a
// value in every register that a call preserves and finds each unchanged.
// The body faults with other values in those registers. Those that the
// region's own routine saves come back by its return as well; the others
// (on x86-64 Windows three words and the ten vector registers) only by the
// region's resume.
TEST(GuardedRegion, AFaultUnwindsItWithEveryPreservedRegisterRestored) {
    const e2e::Result r = e2e::run(probe, {.args = {"fault-in-region"}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "region unwound\r\nwords kept\r\nreals kept\r\n");
}

TEST(StackOverflow, ReportsAndEndsOnEveryHandle) {
    for (Endpoint out : {Endpoint::pipe, Endpoint::pty, Endpoint::file}) {
        if (!e2e::applies(out)) continue;
        const e2e::Result r = e2e::run(probe, {.args = {"stack-overflow"}, .out = out});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 202);
        const e2e::Report report = e2e::parse_report(r.out);
        ASSERT_TRUE(report.found);
        EXPECT_EQ(report.frames.size(), out == Endpoint::pty ? 9u : 257u);
        EXPECT_TRUE(report.ends_with_empty_line);
    }
}

// A second stack overflow, once the first has spent the reserve, finds no
// stack left for the error path, whether the filter names it an overflow
// or a bad access: the process ends as the system ends it, by the fault's
// signal on Linux, at once and without spinning.
TEST(StackOverflow, ASecondOneEndsTheProcessAsTheSystemDoes) {
    const e2e::Result r = e2e::run(probe, {.args = {"second-stack-overflow"}});
    EXPECT_FALSE(r.timed_out);
    if (e2e::on_windows()) {
        EXPECT_NE(r.exit_status, 0);
    } else {
        EXPECT_EQ(r.signal, SIGSEGV) << "status " << r.exit_status << ": " << r.out;
    }
}

}  // namespace

namespace {

TEST(FaultSignals, BlockedByTheParentStillReachTheFilter) {
    if (e2e::on_windows()) {
        GTEST_SKIP() << "signal masks are Linux's: under Wine the fault signals are Wine's own "
                        "business, and Wine keeps the mask it inherits";
    }
    const e2e::Result r = e2e::run(probe, {.args = {"null-read"}, .block_fault_signals = true});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 216);
}

}  // namespace
