/* The floor program plus the kernel work that the run-time owes every run,
   and nothing else: the same system calls as hypotenuse makes, in its
   order and with its arguments, and the one page its own stack touches.
   What separates hypotenuse from this is its own code and constants; what
   separates this from the floor is the price of the behaviour every run
   keeps (fault handlers, the program stack and its guard, each output
   handle's type, the zero-byte hand-overs at the end).
   Built like the floor: static, -nostdlib, x86-64 Linux only. */

static long call4(long number, long a1, long a2, long a3, long a4) {
    long ret;
    register long r10 __asm__("r10") = a4;
    __asm__ volatile("syscall"
                     : "=a"(ret)
                     : "a"(number), "D"(a1), "S"(a2), "d"(a3), "r"(r10)
                     : "rcx", "r11", "memory");
    return ret;
}

enum {
    nr_read = 0, nr_write = 1, nr_fstat = 5, nr_mprotect = 10,
    nr_rt_sigaction = 13, nr_rt_sigprocmask = 14, nr_sigaltstack = 131, nr_exit_group = 231
};
enum { sig_ill = 4, sig_trap = 5, sig_bus = 7, sig_fpe = 8, sig_segv = 11, sig_pipe = 13,
       sig_xfsz = 25 };
enum { sa_siginfo = 4, sa_onstack = 0x08000000, sa_restorer = 0x04000000 };
enum { stack_length = 256 * 1024, closed_length = 68 * 1024, signal_stack_length = 64 * 1024 };

struct kernel_sigaction {
    void* handler;
    unsigned long flags;
    void (*restorer)(void);
    unsigned long mask;
};

struct signal_stack {
    void* base;
    int flags;
    unsigned long size;
};

/* The program stack's area, part of the image's zero-filled data as the
   run-time's is: exec maps it, no system call does. */
static char stack_area[signal_stack_length + closed_length + stack_length]
    __attribute__((aligned(4096)));

static void on_fault(int signo) { (void)signo; }
static void restore(void) {}

static unsigned long bit(int signo) { return 1ul << (signo - 1); }

/* Entered with the stack 16-byte aligned, not as a call leaves it. */
__attribute__((force_align_arg_pointer)) void _start(void) {
    static const char line[] = "c =  5.000000000000000E+000\r\n";
    char buffer[256];
    unsigned long status[18];

    struct kernel_sigaction ignore = {(void*)1, 0, 0, 0};
    call4(nr_rt_sigaction, sig_pipe, (long)&ignore, 0, 8);
    call4(nr_rt_sigaction, sig_xfsz, (long)&ignore, 0, 8);

    const int faults[] = {sig_segv, sig_bus, sig_ill, sig_fpe, sig_trap};
    unsigned long mask = 0;
    for (int i = 0; i < 5; ++i) mask |= bit(faults[i]);
    call4(nr_rt_sigprocmask, 1 /* SIG_UNBLOCK */, (long)&mask, 0, 8);
    struct kernel_sigaction handler = {(void*)on_fault, sa_siginfo | sa_onstack | sa_restorer,
                                       restore, mask};
    for (int i = 0; i < 5; ++i) call4(nr_rt_sigaction, faults[i], (long)&handler, 0, 8);

    /* From the bottom: the signal stack, the closed guard and reserve, the
       program stack. */
    const long base = (long)stack_area;
    call4(nr_mprotect, base + signal_stack_length, closed_length, 0 /* PROT_NONE */, 0);
    struct signal_stack alternate = {(void*)base, 0, signal_stack_length};
    call4(nr_sigaltstack, (long)&alternate, 0, 0, 0);
    /* The program stack's first touch: its top page. */
    ((volatile char*)(base + signal_stack_length + closed_length + stack_length))[-64] = 1;

    call4(nr_fstat, 1, (long)status, 0, 0);
    call4(nr_fstat, 2, (long)status, 0, 0);
    call4(nr_read, 0, (long)buffer, sizeof buffer, 0);
    call4(nr_write, 1, (long)line, sizeof line - 1, 0);
    call4(nr_write, 2, (long)line, 0, 0);
    call4(nr_write, 1, (long)line, 0, 0);
    call4(nr_write, 2, (long)line, 0, 0);
    for (;;) call4(nr_exit_group, 0, 0, 0, 0);
}
