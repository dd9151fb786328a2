/* The floor: the same job as the program (one line out, one read in, exit)
   with nothing but the three system calls. Built static. */
#include <sys/syscall.h>
#include <unistd.h>

int main(void) {
    static const char line[] = "c =  5.000000000000000E+000\r\n";
    char buffer[256];
    syscall(SYS_read, 0, buffer, sizeof buffer);
    syscall(SYS_write, 1, line, sizeof line - 1);
    syscall(SYS_exit_group, 0);
    return 0;
}
