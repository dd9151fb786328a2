// The x86-64 Windows error path, assembled for Linux and run with that
// system's calling convention: the callees here stand for the run-time's
// own and use the 32-byte home area that the convention gives every
// callee, as any of them may, where the run-time's own happen not to.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "case_names.h"
#include "errors/fault_filter.h"

extern "C" [[noreturn]] void win64_fixture_enter(void* stack_pointer, void* frame_pointer);

namespace {

struct Seen {
    std::uintptr_t take_home = 0;   // where each callee's home area begins
    std::uintptr_t reset_home = 0;  // 0: never called
    std::uintptr_t error_home = 0;
    std::int32_t number = 0;
    std::uintptr_t address = 0;
    void* frame = nullptr;
    std::uintptr_t return_address = 0;
};

constinit Seen seen = {};
constinit errors::PendingFault parked = {};
std::jmp_buf back;

constexpr std::uint64_t scribble = 0x5C5C5C5C5C5C5C5Cull;

// Fills the home area of the routine whose frame record is `frame`: it
// lies above the record's two words, the saved frame pointer and the
// return address.
std::uintptr_t scribble_home_area(void* frame) {
    auto* home = static_cast<std::uint64_t*>(frame) + 2;
    for (int i = 0; i < 4; ++i) home[i] = scribble;
    return reinterpret_cast<std::uintptr_t>(home);
}

}  // namespace

extern "C" {

__attribute__((ms_abi, noinline)) const errors::PendingFault* win64_take_pending_fault() {
    seen.take_home = scribble_home_area(__builtin_frame_address(0));
    return &parked;
}

__attribute__((ms_abi, noinline)) void win64_reset_fpu() {
    seen.reset_home = scribble_home_area(__builtin_frame_address(0));
}

[[noreturn]] __attribute__((ms_abi, noinline)) void win64_run_time_error(
    std::int32_t number, std::uintptr_t address, void* frame) {
    seen.number = number;
    seen.address = address;
    seen.frame = frame;
    seen.return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    seen.error_home = scribble_home_area(__builtin_frame_address(0));
    std::longjmp(back, 1);
}

}  // extern "C"

namespace {

struct PathCase {
    unsigned misalignment;  // of the faulting stack pointer, in bytes
    bool reset_fpu;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    if (c.misalignment == 0) {
        *os << "aligned stack";
    } else {
        *os << "stack off by " << c.misalignment;
    }
    if (c.reset_fpu) *os << ", x87 reset";
}

class Win64ErrorPath : public ::testing::TestWithParam<PathCase> {};

// The stack the path runs on: the faulting routine's from `fault_at` up,
// free below it.
alignas(16) std::uint64_t stack[1024];
constexpr std::size_t fault_word = 512;

TEST_P(Win64ErrorPath, LeavesTheFaultingRoutinesStackWholeAndAlignsEveryCall) {
    const PathCase& c = GetParam();
    for (std::size_t i = 0; i < std::size(stack); ++i) stack[i] = 0xA5A5A5A500000000ull + i;
    char* const fault_byte = reinterpret_cast<char*>(&stack[fault_word]) - c.misalignment;
    auto* const fault_at = reinterpret_cast<std::uint64_t*>(fault_byte);
    // The faulting routine is a leaf with no locals: its frame record lies
    // at its stack pointer, where the first callee's home area would lie
    // if the path gave none.
    fault_at[0] = reinterpret_cast<std::uintptr_t>(&stack[fault_word + 8]);  // caller's frame
    fault_at[1] = 0x401234;                                                  // return address
    std::uint64_t faulting_stack[std::size(stack) - fault_word + 1];
    std::memcpy(faulting_stack, fault_at, sizeof faulting_stack);

    seen = {};
    parked = {0x402468, 216, c.reset_fpu};
    if (setjmp(back) == 0) win64_fixture_enter(fault_at, fault_at);

    EXPECT_EQ(std::memcmp(faulting_stack, fault_at, sizeof faulting_stack), 0)
        << "a callee's home area lies in the faulting routine's stack";
    const auto fault_address = reinterpret_cast<std::uintptr_t>(fault_at);
    EXPECT_LE(seen.take_home + 32, fault_address);
    EXPECT_LE(seen.error_home + 32, fault_address);
    // Each callee starts with its home area on a 16-byte boundary.
    EXPECT_EQ(seen.take_home % 16, 0u);
    EXPECT_EQ(seen.error_home % 16, 0u);
    if (c.reset_fpu) {
        EXPECT_EQ(seen.reset_home % 16, 0u);
        EXPECT_LE(seen.reset_home + 32, fault_address);
    } else {
        EXPECT_EQ(seen.reset_home, 0u) << "the x87 unit is reset only when the fault asks";
    }
    EXPECT_EQ(seen.number, 216);
    EXPECT_EQ(seen.address, parked.faulting_address);
    EXPECT_EQ(seen.return_address, parked.faulting_address)
        << "the error is raised as if called from the faulting instruction";
    EXPECT_EQ(seen.frame, static_cast<void*>(fault_at));
}

INSTANTIATE_TEST_SUITE_P(Stacks, Win64ErrorPath,
                         ::testing::Values(PathCase{0, false}, PathCase{8, false},
                                           PathCase{0, true}, PathCase{8, true}),
                         [](const ::testing::TestParamInfo<PathCase>& path) {
                             return case_names::from_text(::testing::PrintToString(path.param));
                         });

}  // namespace
