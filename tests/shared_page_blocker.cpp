// A library preloaded into Wine's loader by the tests, to make on purpose
// what address randomisation makes by chance: before the loader runs, its
// program break is moved over 0x7ffe0000, the page Wine maps for every
// Windows program (the shared user data), so that Wine ends before the
// program starts, as it does when the kernel happens to place the heap
// there. It touches a process only where a heap can meet that page: one
// whose break lies just above a loader at 0x7d000000.
#include <unistd.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t loader_base = 0x7d000000;
constexpr std::uintptr_t shared_page = 0x7ffe0000;
constexpr std::uintptr_t page = 0x1000;

__attribute__((constructor)) void cover_the_shared_page() {
    const auto current = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t wanted = shared_page + page;
    if (current > loader_base && current < wanted) {
        (void)sbrk(static_cast<std::intptr_t>(wanted - current));
    }
}

}  // namespace
