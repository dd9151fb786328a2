#line 2 "errors/guard_x86_64.S"
# Saving and resuming a guarded region's registers: the callee-saved
# registers, the stack pointer and the resume address, and nothing else.
# struct layout (errors/guarded_region.cpp): rbx rbp r12 r13 r14 r15 rsp rip
        .text

# int errors_guard_save(GuardContext* context)   -> 0; 1 when resumed
        .globl  errors_guard_save
        .type   errors_guard_save, @function
errors_guard_save:
        mov     %rbx, 0(%rdi)
        mov     %rbp, 8(%rdi)
        mov     %r12, 16(%rdi)
        mov     %r13, 24(%rdi)
        mov     %r14, 32(%rdi)
        mov     %r15, 40(%rdi)
        lea     8(%rsp), %rdx           # the stack pointer after our return
        mov     %rdx, 48(%rdi)
        mov     (%rsp), %rdx            # our return address
        mov     %rdx, 56(%rdi)
        xor     %eax, %eax
        ret
        .size   errors_guard_save, .-errors_guard_save

# void errors_guard_resume(const GuardContext* context)   never returns
        .globl  errors_guard_resume
        .type   errors_guard_resume, @function
errors_guard_resume:
        mov     0(%rdi), %rbx
        mov     8(%rdi), %rbp
        mov     16(%rdi), %r12
        mov     24(%rdi), %r13
        mov     32(%rdi), %r14
        mov     40(%rdi), %r15
        mov     48(%rdi), %rsp
        mov     $1, %eax                # errors_guard_save "returns" 1
        jmp     *56(%rdi)
        .size   errors_guard_resume, .-errors_guard_resume

        .section .note.GNU-stack,"",@progbits
