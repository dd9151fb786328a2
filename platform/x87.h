// The x87 floating-point unit, instruction by instruction. The compiler's
// `long double` is the unit's 80-bit extended format and its arithmetic runs
// on the unit already; these are the few operations it has no spelling for.
#pragma once

#include <cstdint>

namespace platform::x87 {

// The control word of every run: exceptions for invalid operation, zero
// divide and overflow unmasked, the others masked; extended precision;
// round to nearest, ties to even.
inline constexpr std::uint16_t default_control_word = 0x1332;

// Empties the unit (registers, status, exception flags) and loads
// default_control_word. Once at the process entry, and again on the error
// path after a fault whose entry says so. The symbol name is fixed for that
// path's assembly.
void reset_fpu() asm("platform_reset_fpu");

// Empties the register stack and clears the status and exception flags.
// A no-wait instruction: it does not raise a pending exception.
inline void initialize() { asm volatile("fninit" ::: "memory"); }

inline void load_control_word(std::uint16_t word) {
    asm volatile("fldcw %0" ::"m"(word) : "memory");
}

inline std::uint16_t control_word() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline std::uint16_t status_word() {
    std::uint16_t word;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

// Rounds to a double by a store from the unit and raises at once a fault
// the store (or the arithmetic before it) left pending. The compiler would
// otherwise round through SSE, whose exceptions the x87 control word does
// not govern, or keep the extended value in a register.
inline double store_double(long double value) {
    double stored;
    asm volatile("fstpl %0\n\t"
                 "fwait"
                 : "=m"(stored)
                 : "t"(value)
                 : "st", "memory");
    return stored;
}

// x toward zero as an integer, whatever the rounding control (fisttp, an
// SSE3 instruction that every x86-64 processor in use has). For
// |x| < 2^63 only: beyond that it is an invalid operation.
inline std::int64_t truncate(long double x) {
    std::int64_t result;
    asm("fisttpll %0" : "=m"(result) : "t"(x) : "st");
    return result;
}

// The square root rounded by the control word's precision control.
inline long double square_root(long double value) {
    long double root;
    asm volatile("fsqrt" : "=t"(root) : "0"(value));
    return root;
}

}  // namespace platform::x87
