#line 2 "platform/raise_x86_64.S"
# Two tiny stubs the signal code needs and C++ cannot express.
        .text

# void platform_raise_exception(uint32_t code)
# Keeps a frame so that a report names its caller; the ud2 at
# platform_raise_site is recognised by the fault handler, which takes the
# code from platform_raise_code instead of calling it an illegal instruction.
        .globl  platform_raise_exception
        .type   platform_raise_exception, @function
platform_raise_exception:
        push    %rbp
        mov     %rsp, %rbp
        mov     %edi, platform_raise_code(%rip)
        .globl  platform_raise_site
platform_raise_site:
        ud2
        pop     %rbp                    # reached when the filter resumes in place
        ret
        .size   platform_raise_exception, .-platform_raise_exception

# The sa_restorer of every handler: returns from a signal frame.
        .globl  platform_signal_return
        .type   platform_signal_return, @function
platform_signal_return:
        mov     $15, %eax               # rt_sigreturn
        syscall
        ud2
        .size   platform_signal_return, .-platform_signal_return

        .section .note.GNU-stack,"",@progbits
