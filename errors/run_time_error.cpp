#include "errors/run_time_error.h"

#include "errors/guarded_region.h"
#include "platform/services.h"

namespace errors {

constinit std::uint16_t error_number = 0;
constinit std::uintptr_t error_address = 0;
constinit FrameRecord* error_frame = nullptr;
constinit std::uint32_t startup_stack_segment = 0;
constinit EndRun end_run = nullptr;

void run_time_error(std::int32_t number, std::uintptr_t address, FrameRecord* frame) {
    error_number = static_cast<std::uint16_t>(number);
    error_address = address;
    error_frame = frame;
    unwind_to_innermost_guarded_region();  // returns only when none is active
    // The exit status is the number's low 8 bits, except that an error whose
    // low 8 bits are all zero (256, 512, ...) must not end the run as a
    // success.
    std::uint8_t status = static_cast<std::uint8_t>(number);
    if (status == 0 && number != 0) status = 255;
    if (end_run != nullptr) end_run(status);
    platform::exit_process(status);
}

// Keeps a frame of its own (the build keeps frame pointers) and is never
// inlined, so that the return address and the caller's frame are those of
// the call in the routine that raised the error.
__attribute__((noinline)) void error_at_caller(std::int32_t number) {
    run_time_error(number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                   internal::callers_frame());
}

}  // namespace errors
