// Raw Linux system calls for x86-64, with no C library underneath.
//
// Calling convention: the call number goes in rax, the arguments in rdi, rsi,
// rdx, r10, r8 and r9; the kernel clobbers rcx and r11 and returns in rax.
// A result in [-4095, -1] is -errno. This layer hands that raw value back;
// the services above it turn it into an error code once.
//
// async-signal-safe: every function here is a single instruction sequence
// with no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::sys {

inline long call0(long number) {
    long ret;
    asm volatile("syscall" : "=a"(ret) : "a"(number) : "rcx", "r11", "memory");
    return ret;
}

inline long call1(long number, long a1) {
    long ret;
    asm volatile("syscall" : "=a"(ret) : "a"(number), "D"(a1) : "rcx", "r11", "memory");
    return ret;
}

inline long call2(long number, long a1, long a2) {
    long ret;
    asm volatile("syscall"
                 : "=a"(ret)
                 : "a"(number), "D"(a1), "S"(a2)
                 : "rcx", "r11", "memory");
    return ret;
}

inline long call3(long number, long a1, long a2, long a3) {
    long ret;
    asm volatile("syscall"
                 : "=a"(ret)
                 : "a"(number), "D"(a1), "S"(a2), "d"(a3)
                 : "rcx", "r11", "memory");
    return ret;
}

inline long call4(long number, long a1, long a2, long a3, long a4) {
    long ret;
    register long r10 asm("r10") = a4;
    asm volatile("syscall"
                 : "=a"(ret)
                 : "a"(number), "D"(a1), "S"(a2), "d"(a3), "r"(r10)
                 : "rcx", "r11", "memory");
    return ret;
}

inline long call6(long number, long a1, long a2, long a3, long a4, long a5, long a6) {
    long ret;
    register long r10 asm("r10") = a4;
    register long r8 asm("r8") = a5;
    register long r9 asm("r9") = a6;
    asm volatile("syscall"
                 : "=a"(ret)
                 : "a"(number), "D"(a1), "S"(a2), "d"(a3), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return ret;
}

// Call numbers of the x86-64 system call table.
enum : long {
    nr_read = 0,
    nr_write = 1,
    nr_open = 2,
    nr_close = 3,
    nr_poll = 7,
    nr_fstat = 5,
    nr_mmap = 9,
    nr_mprotect = 10,
    nr_munmap = 11,
    nr_rt_sigaction = 13,
    nr_rt_sigprocmask = 14,
    nr_rt_sigreturn = 15,
    nr_getpid = 39,
    nr_sigaltstack = 131,
    nr_gettid = 186,
    nr_tgkill = 234,
    nr_exit_group = 231,
    nr_process_vm_readv = 310,
};

inline bool failed(long ret) { return ret < 0 && ret >= -4095; }

// The kernel's record of a signal's action for rt_sigaction on x86-64,
// which differs from the C library's struct sigaction: the handler (or
// SIG_DFL, SIG_IGN), the flags, the routine a handler returns to (with
// sa_restorer among the flags) and the signals blocked while it runs.
struct KernelSigaction {
    void* handler;
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

inline constexpr unsigned long sa_restorer = 0x04000000;

inline long set_signal_action(int signo, const KernelSigaction& action) {
    return call4(nr_rt_sigaction, signo, reinterpret_cast<long>(&action), 0, sizeof action.mask);
}

}  // namespace platform::sys
