/* The limit: the same job as the program (one line out, one read in, exit)
   with nothing but the three system calls: no C library, no start-up code,
   entered at _start. Built static with -nostdlib. x86-64 Linux only: the
   system calls are made here directly. */

static long call3(long number, long a1, long a2, long a3) {
    long ret;
    __asm__ volatile("syscall"
                     : "=a"(ret)
                     : "a"(number), "D"(a1), "S"(a2), "d"(a3)
                     : "rcx", "r11", "memory");
    return ret;
}

enum { nr_read = 0, nr_write = 1, nr_exit_group = 231 };

void _start(void) {
    static const char line[] = "c =  5.000000000000000E+000\r\n";
    char buffer[256];
    call3(nr_write, 1, (long)line, sizeof line - 1);
    call3(nr_read, 0, (long)buffer, sizeof buffer);
    for (;;) call3(nr_exit_group, 0, 0, 0);
}
