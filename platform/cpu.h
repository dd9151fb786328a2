// Processor registers that the program frame reads or sets directly, on
// x86-64 and on i386.
#pragma once

#include <cstdint>

namespace platform::cpu {

// The legacy instruction prefixes (segment overrides, FS and GS, operand and
// address size, lock, repeat): the same bytes in 32- and 64-bit code. A set
// of bits rather than a switch: the fault paths scan up to 15 bytes with it,
// and a switch there unrolls into one jump table per byte.
constexpr bool is_legacy_prefix(std::uint8_t b) {
    constexpr auto bit = [](unsigned byte) { return std::uint64_t{1} << (byte & 63); };
    constexpr std::uint64_t prefixes[4] = {
        bit(0x26) | bit(0x2E) | bit(0x36) | bit(0x3E),
        bit(0x64) | bit(0x65) | bit(0x66) | bit(0x67),
        0,
        bit(0xF0) | bit(0xF2) | bit(0xF3),
    };
    return (prefixes[b >> 6] >> (b & 63)) & 1;
}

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

// Reads a byte in each page of the `bytes` below the stack pointer, from
// the nearest down, without moving the stack pointer. Page by page, as the
// system's guard page grows the stack on Windows. In assembly, so that no
// sanitizer takes the read below the stack pointer for a fault of ours.
// Callers go through platform::probe_stack.
inline void touch_stack_below(std::uintptr_t bytes) {
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t sp = stack_pointer();
    for (std::uintptr_t offset = page; offset <= bytes; offset += page) {
        asm volatile("testb $0, (%0)" : : "r"(sp - offset) : "cc", "memory");
    }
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
