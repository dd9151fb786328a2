#include "errors/run_time_error.h"

#include "app/frame.h"
#include "errors/guarded_region.h"
#include "textio/text_stream.h"

namespace errors {

constinit std::uint16_t error_number = 0;
constinit std::uintptr_t error_address = 0;
constinit FrameRecord* error_frame = nullptr;

namespace {

// The frame of the routine that called the routine that calls this.
__attribute__((always_inline)) inline FrameRecord* callers_frame() {
    return static_cast<FrameRecord*>(__builtin_frame_address(0))->caller_frame;
}

}  // namespace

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
    app::halt(status);
}

// Both keep a frame of their own (the build keeps frame pointers) and are
// never inlined, so that the return address and the caller's frame are
// those of the call in the routine that made the statement.
__attribute__((noinline)) void error_at_caller(std::int32_t number) {
    run_time_error(number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                   callers_frame());
}

[[gnu::hot, gnu::noinline]] void check_io() {
    if (textio::io_result == 0) return;
    const std::int32_t number = textio::io_result;
    textio::io_result = 0;
    run_time_error(number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                   callers_frame());
}

}  // namespace errors
