// Process-level services on Windows: start, exit, the program stack, reading
// the process's own memory, the command line.
#include "platform/command_line.h"
#include "platform/services.h"
#include "platform/windows_api.h"

namespace platform {
namespace {

constexpr std::size_t page_size = 4096;
// Room for the error path after a stack overflow: the report, the frame
// walk and the shut-down need a few kilobytes; this leaves a wide margin.
constexpr ULONG overflow_reserve = 64 * 1024;

}  // namespace

void begin_process(const void* /*entry_frame*/) {
    // An exception that the filter leaves to the system ends the process
    // with its code, as on a server with no one at the screen: no error
    // dialog, no debugger waiting for an answer.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void exit_process(std::uint32_t code) {
    for (;;) ExitProcess(code);
}

bool read_process_memory(std::uintptr_t address, void* destination, std::size_t count) {
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address),
                             destination, count, &copied) != 0 &&
           copied == count;
}

// The program stays on the thread's own stack, which the executable's
// header sizes: the system checks the stack pointer against that stack's
// limits while it dispatches an exception. The reserve for the error path
// after an overflow is the system's stack guarantee. The stack returned
// starts below the caller's frame.
__attribute__((noinline)) ProgramStack map_program_stack(std::size_t length) {
    // Without the guarantee the error path after an overflow would have
    // only what is left of the guard page, and without the vectored handler
    // the system cannot bring a fault in the run-time's frames to the
    // filter (exceptions_windows.cpp).
    ULONG guarantee = overflow_reserve;
    if (!SetThreadStackGuarantee(&guarantee) || !internal::faults_reach_filter()) return {0, 0};
    MEMORY_BASIC_INFORMATION region = {};
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (VirtualQuery(reinterpret_cast<void*>(here), &region, sizeof region) == 0) return {0, 0};
    // Room above the top for the home area of the first call.
    const std::uintptr_t top = (here - 64) & ~std::uintptr_t{15};
    const auto bottom = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
    // A thread stack far smaller than the program's (a header edited by
    // hand) counts as refused, as a failed mapping does on Linux.
    if (top - bottom < length / 2) return {0, 0};
    return {bottom, top};
}

std::uintptr_t map_page_before_hole(bool unmap_second) {
    // Both pages are reserved, only the first is committed: the second has
    // no storage behind it. Without `unmap_second` it is committed too but
    // allows no access.
    void* base = VirtualAlloc(nullptr, 2 * page_size, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return 0;
    if (VirtualAlloc(base, page_size, MEM_COMMIT, PAGE_READWRITE) == nullptr) return 0;
    if (!unmap_second) {
        void* hole = static_cast<char*>(base) + page_size;
        if (VirtualAlloc(hole, page_size, MEM_COMMIT, PAGE_NOACCESS) == nullptr) return 0;
    }
    return reinterpret_cast<std::uintptr_t>(base);
}

bool get_arguments(char* destination, std::size_t capacity, std::size_t* length) {
    *length = split_command_line(GetCommandLineA(), destination, capacity, 1);
    return true;
}

}  // namespace platform
