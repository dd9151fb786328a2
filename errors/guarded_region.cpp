#include "errors/guarded_region.h"

#include <cstdint>

namespace {

// Room for what the assembly of each target saves; the widest is x86-64
// Windows, with its ten preserved vector registers.
struct alignas(16) GuardContext {
    std::uint64_t registers[30];
};

struct GuardedRegion {
    GuardContext context;
    GuardedRegion* outer;
};

// The running thread's stack of active regions; one thread runs.
constinit GuardedRegion* innermost = nullptr;

}  // namespace

extern "C" {
__attribute__((returns_twice)) int errors_guard_save(GuardContext* context);
[[noreturn]] void errors_guard_resume(const GuardContext* context);
}

namespace errors {

// Never inlined: the saved stack pointer and registers belong to this
// frame, which stays alive for as long as the region is active.
__attribute__((noinline)) bool run_guarded(void (*body)(void*), void* argument) {
    GuardedRegion region;
    region.outer = innermost;
    if (errors_guard_save(&region.context) != 0) {
        // Unwound: unwind_to_innermost_guarded_region already popped it.
        return false;
    }
    innermost = &region;
    body(argument);
    innermost = region.outer;
    return true;
}

void unwind_to_innermost_guarded_region() {
    GuardedRegion* region = innermost;
    if (region == nullptr) return;
    innermost = region->outer;
    errors_guard_resume(&region->context);
}

}  // namespace errors
