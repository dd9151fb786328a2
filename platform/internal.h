// State shared between the files of the Linux backend; nothing above
// platform/ includes this.
#pragma once

#include <cstdint>

namespace platform::internal {

// The part of the program stack's inaccessible area that opens after a
// stack overflow, [low, high); the guard below `low` never opens.
struct StackReserve {
    std::uintptr_t guard_low;
    std::uintptr_t low;
    std::uintptr_t high;
    bool opened;
};

extern StackReserve stack_reserve;

// Opens the reserve for the error path. async-signal-safe.
bool open_stack_reserve();

}  // namespace platform::internal
