// The fault filter on synthetic exception records and contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "errors/run_time_error.h"
#include "errors/fault_filter.h"

namespace {

using errors::fault_filter;
using errors::fault_level;

// Hands fault_filter a hand-built record and context, as the system would on a fault, then checks
// its return value, the rewritten context and the parked entry. Parked faults live in globals,
// fault_level and pending_faults, so the fixture resets the level around each of its tests. The
// code mapping and the prefetch test are also called directly, without the fixture. The last test
// compares the numbers the mapping yields with those listed in a script.
constexpr std::uint32_t test_segment = 0x2B;

class FaultFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is overwritten, because the global outlives the fixture.
        saved_segment_ = errors::startup_stack_segment;
        errors::startup_stack_segment = test_segment;
        // From level zero the next parked fault lands in pending_faults[0], the entry the tests
        // read.
        fault_level = 0;
    }
    void TearDown() override {
        errors::startup_stack_segment = saved_segment_;
        // Some tests leave faults parked: the one that fills the array takes back 2 of its 16.
        fault_level = 0;
    }

    // The same pc goes into the record and the context. Both are members so that a test can
    // inspect context_ afterwards, but each call rebuilds them, so check the context before
    // filtering again.
    long filter(std::uint32_t code, std::uintptr_t pc, std::uint32_t segment = test_segment) {
        record_ = {code, pc};
        context_ = {pc, 0x1000, 0x2000, segment};
        platform::ExceptionPointers pointers = {&record_, &context_};
        return fault_filter(&pointers);
    }

    platform::ExceptionRecord record_ = {};
    platform::FaultContext context_ = {};
    std::uint32_t saved_segment_ = 0;
};

const auto error_path = reinterpret_cast<std::uintptr_t>(enter_error_path);

// Code bytes for is_prefetch, with room for the 16 bytes it reads.
std::uintptr_t code(std::vector<std::uint8_t> bytes) {
    // Static, so the address stays valid after the return. Every call rewrites the same buffer, so
    // only the latest bytes can be relied on; at most 64 fit.
    static std::uint8_t buffer[64];
    // 0x90 is neither a prefix nor an opcode byte the test looks for, so reads past the given
    // bytes match nothing left from an earlier call.
    std::memset(buffer, 0x90, sizeof buffer);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return reinterpret_cast<std::uintptr_t>(buffer);
}

TEST(MapExceptionCode, Table) {
    const struct {
        std::uint32_t code;
        std::uint8_t number;
        bool reset;
    } cases[] = {
        {0xC0000005, 216, true},  {0xC000001D, 216, true},  {0xC000008C, 201, false},
        {0xC000008D, 206, true},  {0xC000008E, 200, true},  {0xC000008F, 207, true},
        {0xC0000090, 207, true},  {0xC0000091, 205, true},  {0xC0000092, 207, true},
        {0xC0000093, 206, true},  {0xC0000094, 200, true},  {0xC0000095, 215, false},
        {0xC0000096, 218, false}, {0xC00000FD, 202, false}, {0xC000013A, 217, true},
        {0xE0000001, 217, true},  {0xC0000006, 217, true},  {0x80000003, 255, true},
        {0x40010005, 255, true},  {0x12345678, 255, true},  {0x00000000, 255, true},
    };
    for (const auto& c : cases) {
        const errors::FaultMapping m = errors::map_exception_code(c.code);
        EXPECT_EQ(m.error_number, c.number) << std::hex << c.code;
        EXPECT_EQ(m.reset_fpu, c.reset) << std::hex << c.code;
    }
}

TEST(IsPrefetch, RecognisesTheTwoOpcodesAfterPrefixes) {
    EXPECT_TRUE(errors::is_prefetch(code({0x0F, 0x18, 0x00})));
    EXPECT_TRUE(errors::is_prefetch(code({0x0F, 0x0D, 0x08})));
    EXPECT_TRUE(errors::is_prefetch(code({0x2E, 0x67, 0x0F, 0x18})));
    // 14 prefixes and the two opcode bytes fill the 16 bytes exactly, the longest form that can
    // match.
    std::vector<std::uint8_t> fourteen(14, 0x66);
    fourteen.insert(fourteen.end(), {0x0F, 0x18});
    EXPECT_TRUE(errors::is_prefetch(code(fourteen)));
    // Here 0x0F is the 16th byte, so the second opcode byte would fall outside the window.
    std::vector<std::uint8_t> fifteen(15, 0xF3);
    fifteen.insert(fifteen.end(), {0x0F});
    EXPECT_FALSE(errors::is_prefetch(code(fifteen))) << "15 prefixes and no opcode";
    EXPECT_FALSE(errors::is_prefetch(code({0x0F, 0x0B})));
    EXPECT_FALSE(errors::is_prefetch(code({0x8B, 0x00})));
    EXPECT_FALSE(errors::is_prefetch(code({0x48, 0x0F, 0x18})))
        << "a REX byte is not among the prefixes";
    // At addresses that cannot be read the answer must be false, without a crash.
    EXPECT_FALSE(errors::is_prefetch(0));
    EXPECT_FALSE(errors::is_prefetch(0xFFFFFFFFFFFFF000u));
}

TEST(IsPrefetch, TakesExactlyTheElevenPrefixesBeforeTheOpcode) {
    const std::uint8_t prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,
                                     0x66, 0x67, 0xF0, 0xF2, 0xF3};
    // An int counter, since an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const bool prefix = std::find(std::begin(prefixes), std::end(prefixes), byte) !=
                            std::end(prefixes);
        // The byte stands twice, so repeated prefixes must be accepted too. For 0x0F the bytes are
        // 0F 0F 0F 18: the first 0F is followed by another 0F, so there is no match.
        EXPECT_EQ(errors::is_prefetch(code({byte, byte, 0x0F, 0x18})), prefix) << std::hex << b;
    }
}

TEST_F(FaultFilter, ParksAFaultAndRedirectsTheThread) {
    EXPECT_EQ(filter(0xC0000094, 0x401234), platform::exception_continue_execution);
    EXPECT_EQ(context_.instruction_pointer, error_path);
    EXPECT_EQ(context_.stack_pointer, 0x1000u) << "stack and frame stay as at the fault";
    EXPECT_EQ(context_.frame_pointer, 0x2000u);
    // Asserted, because without a parked fault entry 0 could still hold an earlier test's values.
    ASSERT_EQ(fault_level, 1);
    EXPECT_EQ(errors::pending_faults[0].faulting_address, 0x401234u);
    EXPECT_EQ(errors::pending_faults[0].error_number, 200);
    EXPECT_TRUE(errors::pending_faults[0].reset_fpu);

    // Taking lowers the level and returns a pointer to the array's own slot, which the next fault
    // parked at that level overwrites.
    const errors::PendingFault* taken = errors_take_pending_fault();
    EXPECT_EQ(fault_level, 0);
    EXPECT_EQ(taken, &errors::pending_faults[0]);
}

TEST_F(FaultFilter, StackOverflowKeepsTheUnitAsItWas) {
    filter(0xC00000FD, 0x401000);
    ASSERT_EQ(fault_level, 1);
    EXPECT_EQ(errors::pending_faults[0].error_number, 202);
    EXPECT_FALSE(errors::pending_faults[0].reset_fpu);
}

// A retry returns the same value as a parked fault; the unchanged instruction pointer and level
// tell them apart.
TEST_F(FaultFilter, FaultingPrefetchIsRetried) {
    const std::uintptr_t pc = code({0x3E, 0x0F, 0x18, 0x00});
    EXPECT_EQ(filter(0xC0000005, pc), platform::exception_continue_execution);
    EXPECT_EQ(context_.instruction_pointer, pc);
    EXPECT_EQ(fault_level, 0);
}

TEST_F(FaultFilter, AccessViolationAtUnreadableCodeIs216) {
    EXPECT_EQ(filter(0xC0000005, 0), platform::exception_continue_execution);
    EXPECT_EQ(errors::pending_faults[0].error_number, 216);
}

TEST_F(FaultFilter, PrefetchTestIsOnlyForAccessViolations) {
    // The bytes are a prefetch, yet this code must still be parked.
    filter(0xC000001D, code({0x0F, 0x18}));
    EXPECT_EQ(errors::pending_faults[0].error_number, 216);
    EXPECT_EQ(context_.instruction_pointer, error_path);
}

TEST_F(FaultFilter, OtherStackSegmentGoesToTheSystem) {
    EXPECT_EQ(filter(0xC0000094, 0x401234, test_segment + 8), platform::exception_continue_search);
    EXPECT_EQ(context_.instruction_pointer, 0x401234u);
    EXPECT_EQ(fault_level, 0);
}

TEST_F(FaultFilter, OnlyTheSelectorsSixteenBitsAreCompared) {
    // Left-over bits above a selector that was saved with a 16-bit store.
    EXPECT_EQ(filter(0xC0000094, 0x401234, 0x00530000 | test_segment),
              platform::exception_continue_execution);
    EXPECT_EQ(context_.instruction_pointer, error_path);
    EXPECT_EQ(errors::pending_faults[0].error_number, 200);
    // A different selector still goes to the system, whatever lies above it.
    EXPECT_EQ(filter(0xC0000094, 0x401234, 0x00530000 | (test_segment + 8)),
              platform::exception_continue_search);
}

TEST_F(FaultFilter, SeventeenthParkedFaultGoesToTheSystem) {
    for (int i = 0; i < 16; ++i) {
        // Each fault gets its own address, 0x401000 to 0x40100F, so the order of taking shows
        // below.
        EXPECT_EQ(filter(0xC0000094, 0x401000u + static_cast<unsigned>(i)),
                  platform::exception_continue_execution);
    }
    EXPECT_EQ(fault_level, 16);
    EXPECT_EQ(filter(0xC0000094, 0x402000), platform::exception_continue_search);
    EXPECT_EQ(context_.instruction_pointer, 0x402000u);
    EXPECT_EQ(fault_level, 16);
    // Taken innermost first.
    EXPECT_EQ(errors_take_pending_fault()->faulting_address, 0x40100Fu);
    EXPECT_EQ(errors_take_pending_fault()->faulting_address, 0x40100Eu);
}

}  // namespace

namespace {

// symbolize-report resolves the error address of a fault as it stands and
// every other one as a return address, telling them apart by the error
// number alone: its list of numbers must be the filter's.
TEST(FaultNumbers, SymbolizeReportKnowsTheFiltersNumbers) {
    // The sweep tries 0x400 low values under each setting of the top two bits; the set keeps one
    // copy of each number.
    std::set<unsigned> filter_numbers;
    for (std::uint32_t high : {0x00000000u, 0x40000000u, 0x80000000u, 0xC0000000u}) {
        for (std::uint32_t low = 0; low < 0x400; ++low) {
            filter_numbers.insert(errors::map_exception_code(high | low).error_number);
        }
    }
    std::ifstream script(SYMBOLIZE_PATH);
    ASSERT_TRUE(script) << SYMBOLIZE_PATH;
    std::string line;
    std::set<unsigned> script_numbers;
    while (std::getline(script, line)) {
        // The text before the marker is split at each bar: "200|201) fault=1" yields 200 and 201.
        // Leading blanks are skipped by stoul, which throws if no number follows.
        const std::size_t end = line.find(") fault=1");
        if (end == std::string::npos) continue;
        std::istringstream numbers(line.substr(0, end));
        std::string number;
        while (std::getline(numbers, number, '|')) script_numbers.insert(std::stoul(number));
    }
    // Equality catches both a number the script lacks and one the filter never gives in the sweep.
    EXPECT_EQ(script_numbers, filter_numbers);
}

}  // namespace
