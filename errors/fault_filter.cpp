#include "errors/fault_filter.h"

#include <cstddef>

#include "errors/run_time_error.h"
#include "platform/cpu.h"
#include "platform/services.h"

namespace errors {

constinit PendingFault pending_faults[max_pending_faults] = {};
constinit std::uint8_t fault_level = 0;

namespace {

struct CodeMapping {
    std::uint32_t code;
    FaultMapping mapping;
};

// Division by zero is 200 whether integer or floating-point; 207 covers the
// inexact-result, invalid-operation and stack-check conditions of the unit;
// 206 covers denormal operands and underflow. An access violation is 216
// unless it was raised by a prefetch, which fault_filter tests first.
constexpr CodeMapping code_table[] = {
    {platform::exception_access_violation, {216, true}},
    {platform::exception_illegal_instruction, {216, true}},
    {platform::exception_array_bounds_exceeded, {201, false}},
    {platform::exception_flt_denormal_operand, {206, true}},
    {platform::exception_flt_divide_by_zero, {200, true}},
    {platform::exception_flt_inexact_result, {207, true}},
    {platform::exception_flt_invalid_operation, {207, true}},
    {platform::exception_flt_overflow, {205, true}},
    {platform::exception_flt_stack_check, {207, true}},
    {platform::exception_flt_underflow, {206, true}},
    {platform::exception_int_divide_by_zero, {200, true}},
    {platform::exception_int_overflow, {215, false}},
    {platform::exception_priv_instruction, {218, false}},
    {platform::exception_stack_overflow, {202, false}},
    {platform::status_control_c_exit, {217, true}},
};
static_assert(sizeof code_table / sizeof code_table[0] == 15);

}  // namespace

FaultMapping map_exception_code(std::uint32_t code) {
    for (const CodeMapping& entry : code_table) {
        if (entry.code == code) return entry.mapping;
    }
    // Both severity bits set: an error from somewhere else.
    if ((code & 0xC0000000u) == 0xC0000000u) return {217, true};
    return {255, true};
}

bool is_prefetch(std::uintptr_t address) {
    std::uint8_t code[16];
    if (!platform::read_process_memory(address, code, sizeof code)) return false;
    for (int i = 0; i < 15; ++i) {
        if (platform::cpu::is_legacy_prefix(code[i])) continue;
        if (code[i] == 0x0F) return code[i + 1] == 0x0D || code[i + 1] == 0x18;
        return false;
    }
    return false;
}

// Runs in the faulting thread, in the platform's fault handler:
// async-signal-safe, no allocation, no locks, no textio.
long fault_filter(platform::ExceptionPointers* pointers) {
    long result = platform::exception_continue_search;
    const platform::ExceptionRecord& record = *pointers->record;
    platform::FaultContext& context = *pointers->context;
    // A selector is 16 bits wide; some systems store it into the context
    // with a 16-bit store and leave the upper half of the field as it was.
    if (static_cast<std::uint16_t>(context.stack_segment) !=
        static_cast<std::uint16_t>(startup_stack_segment)) {
        return result;
    }

    std::uint8_t number = 0;
    bool reset = true;
    if (record.code == platform::exception_access_violation &&
        is_prefetch(context.instruction_pointer)) {
        // Retried as it stands: the thread resumes at the same instruction.
        result = platform::exception_continue_execution;
    } else {
        const FaultMapping mapping = map_exception_code(record.code);
        number = mapping.error_number;
        reset = mapping.reset_fpu;
    }

    if (number != 0 && fault_level < max_pending_faults) {
        pending_faults[fault_level] = {context.instruction_pointer, number, reset};
        ++fault_level;
        context.instruction_pointer = reinterpret_cast<std::uintptr_t>(enter_error_path);
        result = platform::exception_continue_execution;
    }
    return result;
}

}  // namespace errors

extern "C" const errors::PendingFault* errors_take_pending_fault() {
    using errors::fault_level;
    if (fault_level > 0) --fault_level;
    return &errors::pending_faults[fault_level];
}

// enter_error_path reads these by offset.
static_assert(offsetof(errors::PendingFault, faulting_address) == 0);
static_assert(offsetof(errors::PendingFault, error_number) == sizeof(std::uintptr_t));
static_assert(offsetof(errors::PendingFault, reset_fpu) == sizeof(std::uintptr_t) + 1);
