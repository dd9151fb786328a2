// Numbered run-time errors: recording one and ending the run with it.
//
// This lies below the streams and the frame, which both raise errors. The
// one step up, ending the run (the frame's halt, which runs the shut-down
// that writes the report and flushes the streams), goes through `end_run`,
// which the frame sets at start-up.
#pragma once

#include <cstdint>

namespace errors {

// A frame address: the processor's frame-pointer chain, read directly from
// the stack. At a frame lie the caller's frame address, then the return
// address into the caller.
struct FrameRecord {
    FrameRecord* caller_frame;
    std::uintptr_t return_address;
};

extern std::uint16_t error_number;
extern std::uintptr_t error_address;  // 0: no error recorded
extern FrameRecord* error_frame;

// The main thread's stack-segment selector, zero-extended, as the process
// entry records it; the fault filter takes only faults on that stack.
extern std::uint32_t startup_stack_segment;

// Ends the run with an exit status; must not return. The program's frame
// sets its halt here at start-up. Left unset (a tool or a test on the lower
// layers alone), a run-time error ends the process at once with its status.
using EndRun = void (*)(std::uint8_t status);
extern EndRun end_run;

// Records the error and ends the run through `end_run` with the number's
// low 8 bits, or, inside a guarded region, unwinds to it. Never returns.
// The symbol name is fixed for the fault path's assembly entry.
[[noreturn]] void run_time_error(std::int32_t number, std::uintptr_t address, FrameRecord* frame)
    asm("errors_run_time_error");

// run_time_error located at its own call: the caller's return address and
// frame.
[[noreturn]] void error_at_caller(std::int32_t number);

namespace internal {

// The frame of the routine that called the routine that calls this.
__attribute__((always_inline)) inline FrameRecord* callers_frame() {
    return static_cast<FrameRecord*>(__builtin_frame_address(0))->caller_frame;
}

}  // namespace internal

}  // namespace errors
