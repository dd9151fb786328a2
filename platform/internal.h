// State shared between the files of the Linux backend; nothing above
// platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::internal {

// The part of the program stack's inaccessible area that opens after a
// stack overflow, [low, high); the guard below `low` never opens.
struct StackReserve {
    std::uintptr_t guard_low;
    std::uintptr_t low;
    std::uintptr_t high;
    bool opened;
    // Where the error path runs when the system will not open the reserve:
    // the top of the fault handlers' signal stack, free once the handler
    // that moves the thread there has returned.
    std::uintptr_t refused_top;
};

extern StackReserve stack_reserve;

// Opens the reserve for the error path: the fault handler does, when it
// meets an overflow of the program stack. async-signal-safe.
bool open_stack_reserve();

// Where the fault handlers run: `size` bytes at `base`. The filter, the
// report it leads to and the kernel's signal frame (about 1 KiB, more with
// large register files) fit in 64 KiB with a wide margin.
inline constexpr std::size_t signal_stack_size = 64 * 1024;
// False when the system refuses it: then a stack overflow would find no
// stack to report it on.
bool use_signal_stack(void* base, std::size_t size);

}  // namespace platform::internal
