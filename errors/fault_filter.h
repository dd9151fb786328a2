// Processor faults and other unhandled exceptions become numbered run-time
// errors: the filter parks the fault and resumes the faulting thread at
// enter_error_path, which continues in run_time_error as if the faulting
// instruction had called it.
#pragma once

#include <cstdint>

#include "platform/exceptions.h"

namespace errors {

struct PendingFault {
    std::uintptr_t faulting_address;
    std::uint8_t error_number;
    bool reset_fpu;
};

inline constexpr int max_pending_faults = 16;

extern PendingFault pending_faults[max_pending_faults];
extern std::uint8_t fault_level;

long fault_filter(platform::ExceptionPointers* pointers);

// Whether the instruction at `address` is a prefetch (0F 0D or 0F 18 after
// at most 14 prefixes). Reads the bytes through the platform; never faults.
bool is_prefetch(std::uintptr_t address);

// The run-time error number and reset flag of an exception code.
struct FaultMapping {
    std::uint8_t error_number;
    bool reset_fpu;
};
FaultMapping map_exception_code(std::uint32_t code);

}  // namespace errors

extern "C" {
// Never called: the filter resumes a faulting thread here.
void enter_error_path();
// Takes the innermost parked fault for enter_error_path.
const errors::PendingFault* errors_take_pending_fault();
}
