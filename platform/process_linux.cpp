// Process-level services on Linux: start, exit, the program stack, reading
// the process's own memory, the arguments.
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>


#include "platform/cpu.h"
#include "platform/internal.h"
#include "platform/services.h"
#include "platform/syscall_linux_x86_64.h"

namespace platform {
namespace internal {

constinit StackReserve stack_reserve = {0, 0, 0, false, 0};

bool open_stack_reserve() {
    if (stack_reserve.opened || stack_reserve.low == 0) return false;
    long ret = sys::call3(sys::nr_mprotect, static_cast<long>(stack_reserve.low),
                          static_cast<long>(stack_reserve.high - stack_reserve.low),
                          PROT_READ | PROT_WRITE);
    if (sys::failed(ret)) return false;
    stack_reserve.opened = true;
    return true;
}

}  // namespace internal

namespace {

constexpr std::size_t page_size = 4096;
// Room for the error path after an overflow: the report, the frame walk
// and the shut-down need a few kilobytes; this leaves a wide margin.
constexpr std::size_t reserve_size = 64 * 1024;
constexpr std::size_t guard_size = page_size;

// The argument count and pointers that the kernel laid on the entry stack.
constinit const long* initial_stack = nullptr;

}  // namespace

[[gnu::hot]] void begin_process(const void* entry_frame) {
    // The kernel enters the process by no call: where the entry routine's
    // return address would lie, it has put the argument count, followed by
    // the argument pointers.
    initial_stack = static_cast<const long*>(entry_frame) + 1;

    // A write that a pipe without reader or the file-size limit refuses is
    // a failed write with its error code (EPIPE, EFBIG), as on Windows, not
    // the end of the process.
    // Filled field by field: an initializer becomes a constant that the
    // compiler may place far from everything else a run reads, at the cost
    // of a page fault.
    sys::KernelSigaction ignore = {};
    ignore.handler = reinterpret_cast<void*>(SIG_IGN);
    sys::set_signal_action(SIGPIPE, ignore);
    sys::set_signal_action(SIGXFSZ, ignore);
}

[[gnu::hot]] void exit_process(std::uint32_t code) {
    for (;;) sys::call1(sys::nr_exit_group, static_cast<long>(code));
}

bool read_process_memory(std::uintptr_t address, void* destination, std::size_t count) {
    // The kernel copies the bytes and answers EFAULT for any it cannot
    // read, so an unmapped or protected address is a failed call, not a
    // fault. (Probing with a write(2) to a pipe would work too but needs a
    // descriptor; a signal-guarded load would nest faults inside the fault
    // handler.)
    iovec local = {destination, count};
    iovec remote = {reinterpret_cast<void*>(address), count};
    long pid = sys::call0(sys::nr_getpid);
    long ret = sys::call6(sys::nr_process_vm_readv, pid, reinterpret_cast<long>(&local), 1,
                          reinterpret_cast<long>(&remote), 1, 0);
    return !sys::failed(ret) && static_cast<std::size_t>(ret) == count;
}

namespace {

// The stack the executable carries, as a Windows executable's header sizes
// the thread's: usable bytes, not counting the reserve and the guard.
constexpr std::size_t linked_stack_size = 256 * 1024;

// The program stack's area, from its bottom: the fault handlers' signal
// stack, the guard, the reserve and the program's stack. The guard keeps an
// overflow of the program's stack out of the signal stack below it. The
// area opens the zero-filled data (the linker script puts it there), which
// begins a segment of its own: below its first page lies only a gap or
// the image's read-only pages, so an error path that ever outgrew the
// signal stack would fault there rather than write over anything. One
// closed range then guards both stacks.
//
// It is part of the image's zero-filled data rather than a mapping asked
// for at start-up. Then exec maps it together with the run-time's small
// variables, as one anonymous mapping beside the image that shares the
// image's page tables, and the image has no file-backed writable page at
// all. A file-backed data page costs a mapping and a copy-on-write fault
// at exec, a mapping of its own costs a system call and another region to
// make and tear down; together they come to about 5% of a whole run on a
// virtual machine. A system with too little address space for the stack
// refuses to start the program, as Windows refuses an executable whose
// header asks for more stack than it can reserve.
//
// Its own section, page-aligned: the small variables follow it, and the
// run touches one page of them and the stack's top page.
constexpr std::size_t area_size = internal::signal_stack_size + guard_size + reserve_size +
                                  linked_stack_size;
alignas(page_size) __attribute__((section(".bss.program_stack"))) char
    program_stack_area[area_size];

}  // namespace

// Each closed range splits the mapping, which the kernel makes and later
// tears down at a cost that shows in a whole run: one range, one split.
[[gnu::hot]] ProgramStack map_program_stack(std::size_t length) {
    if (length > linked_stack_size) return {0, 0};
    const auto signal_stack = reinterpret_cast<std::uintptr_t>(program_stack_area);
    const std::uintptr_t guard_low = signal_stack + internal::signal_stack_size;
    const std::uintptr_t bottom = guard_low + guard_size + reserve_size;
    const long ret = sys::call3(sys::nr_mprotect, static_cast<long>(guard_low),
                                static_cast<long>(guard_size + reserve_size), PROT_NONE);
    if (sys::failed(ret)) return {0, 0};
    // The fault path runs on the signal stack: a stack without one could
    // overflow with nothing left to report it, so it counts as refused.
    if (!internal::use_signal_stack(reinterpret_cast<void*>(signal_stack),
                                    internal::signal_stack_size)) {
        return {0, 0};
    }
    internal::stack_reserve = {guard_low, guard_low + guard_size, bottom, false, guard_low};
    return {bottom, bottom + linked_stack_size};
}

void probe_stack(std::size_t bytes) { cpu::touch_stack_below(bytes); }

std::uintptr_t map_page_before_hole(bool unmap_second) {
    long base = sys::call6(sys::nr_mmap, 0, 2 * page_size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (sys::failed(base)) return 0;
    const long hole = base + static_cast<long>(page_size);
    long ret = unmap_second ? sys::call2(sys::nr_munmap, hole, page_size)
                            : sys::call3(sys::nr_mprotect, hole, page_size, PROT_NONE);
    return sys::failed(ret) ? 0 : static_cast<std::uintptr_t>(base);
}

bool get_arguments(char* destination, std::size_t capacity, std::size_t* length) {
    *length = 0;
    if (initial_stack == nullptr) return false;
    const auto argc = static_cast<std::size_t>(initial_stack[0]);
    const auto* argv = reinterpret_cast<const char* const*>(initial_stack + 1);
    for (std::size_t i = 1; i < argc; ++i) {
        const char* a = argv[i];
        do {
            if (*length == capacity) return true;
            destination[(*length)++] = *a;
        } while (*a++ != '\0');
    }
    return true;
}

}  // namespace platform
