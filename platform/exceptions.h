// Unhandled exceptions in Windows' terms: a filter that the process
// installs sees every fault that nothing else took, with an exception record
// and a view of the faulting thread's registers, and decides whether the
// thread resumes (with the registers as the filter left them) or the
// system's default handling ends the process.
#pragma once

#include <cstdint>

namespace platform {

// Exception codes, with Windows' values.
enum ExceptionCode : std::uint32_t {
    exception_datatype_misalignment = 0x80000002,
    exception_breakpoint = 0x80000003,
    exception_single_step = 0x80000004,
    exception_access_violation = 0xC0000005,
    exception_in_page_error = 0xC0000006,
    exception_illegal_instruction = 0xC000001D,
    exception_array_bounds_exceeded = 0xC000008C,
    exception_flt_denormal_operand = 0xC000008D,
    exception_flt_divide_by_zero = 0xC000008E,
    exception_flt_inexact_result = 0xC000008F,
    exception_flt_invalid_operation = 0xC0000090,
    exception_flt_overflow = 0xC0000091,
    exception_flt_stack_check = 0xC0000092,
    exception_flt_underflow = 0xC0000093,
    exception_int_divide_by_zero = 0xC0000094,
    exception_int_overflow = 0xC0000095,
    exception_priv_instruction = 0xC0000096,
    exception_stack_overflow = 0xC00000FD,
    status_control_c_exit = 0xC000013A,
};

#if defined(_WIN32)
// On Windows the filter receives the system's own records; these mirror
// their layout (EXCEPTION_RECORD, and the fields of CONTEXT that a filter
// reads), which the backend checks against the Windows headers.
struct ExceptionRecord {
    std::uint32_t code;
    std::uint32_t flags;
    ExceptionRecord* nested;
    std::uintptr_t address;  // the instruction that raised it
    std::uint32_t parameter_count;
    std::uintptr_t parameters[15];
};

#if defined(__x86_64__)
struct FaultContext {
    std::uint8_t home_and_flags[0x42];
    std::uint16_t stack_segment;
    std::uint8_t flags_and_debug[0x98 - 0x44];
    std::uintptr_t stack_pointer;
    std::uintptr_t frame_pointer;
    std::uint8_t other_registers[0xF8 - 0xA8];
    std::uintptr_t instruction_pointer;
};
#else
struct FaultContext {
    std::uint8_t flags_debug_and_fpu[0xB4];
    std::uintptr_t frame_pointer;
    std::uintptr_t instruction_pointer;
    std::uint32_t code_segment;
    std::uint32_t flags;
    std::uintptr_t stack_pointer;
    std::uint32_t stack_segment;
};
#endif
#else
struct ExceptionRecord {
    std::uint32_t code;
    std::uintptr_t address;  // the instruction that raised it
};

// The registers of the faulting thread that a filter may read; the
// instruction pointer is the one it may change.
struct FaultContext {
    std::uintptr_t instruction_pointer;
    std::uintptr_t stack_pointer;
    std::uintptr_t frame_pointer;
    std::uint32_t stack_segment;
};
#endif

struct ExceptionPointers {
    ExceptionRecord* record;
    FaultContext* context;
};

inline constexpr long exception_continue_execution = -1;
inline constexpr long exception_continue_search = 0;

using ExceptionFilter = long (*)(ExceptionPointers* pointers);

// Installs `filter` (null removes it) and returns the one it replaces.
ExceptionFilter set_unhandled_exception_filter(ExceptionFilter filter);

// Raises an exception with `code` in the calling thread, for codes that no
// processor fault produces. Returns only if the filter resumes the thread
// without moving it elsewhere.
void raise_exception(std::uint32_t code);

}  // namespace platform
