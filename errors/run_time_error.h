// Numbered run-time errors: recording one, and the I/O check that raises
// them after every I/O statement.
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

// Records the error and halts with the number's low 8 bits, or, inside a
// guarded region, unwinds to it. Never returns.
// The symbol name is fixed for the fault path's assembly entry.
[[noreturn]] void run_time_error(std::int32_t number, std::uintptr_t address, FrameRecord* frame)
    asm("errors_run_time_error");

// run_time_error located at its own call: the caller's return address and
// frame.
[[noreturn]] void error_at_caller(std::int32_t number);

// Ends the program with the pending I/O result, if there is one, located
// just past this call in the routine that made the I/O statement.
void check_io();

}  // namespace errors
