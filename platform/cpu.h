// Processor registers that the program frame reads or sets directly, on
// x86-64 and on i386.
#pragma once

#include <cstdint>

namespace platform::cpu {

inline std::uint32_t stack_segment() {
    std::uint32_t ss;
    asm volatile("mov %%ss, %0" : "=r"(ss));
    return ss;
}

inline std::uintptr_t stack_pointer() {
    std::uintptr_t sp;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(sp));
#else
    asm volatile("mov %%esp, %0" : "=r"(sp));
#endif
    return sp;
}

// Moves to the stack whose top is `top` (16-aligned), clears the frame
// pointer so that the frame chain ends at `fn`, and calls `fn`, which must
// not return. Inlined, so that the return address `fn` sees lies in the
// caller: the frame walk of a report names that caller.
[[noreturn]] __attribute__((always_inline)) inline void call_on_stack(std::uintptr_t top,
                                                                      void (*fn)()) {
#if defined(__x86_64__)
    asm volatile("mov %%rsi, %%rsp\n\t"
                 "xor %%ebp, %%ebp\n\t"
                 "call *%%rdi\n\t"
                 "ud2"
                 :
                 : "S"(top), "D"(fn)
                 : "memory");
#else
    asm volatile("mov %%esi, %%esp\n\t"
                 "xor %%ebp, %%ebp\n\t"
                 "call *%%edi\n\t"
                 "ud2"
                 :
                 : "S"(top), "D"(fn)
                 : "memory");
#endif
    __builtin_unreachable();
}

}  // namespace platform::cpu
