#line 2 "errors/guard_win64.S"
# Saving and resuming a guarded region's registers on x86-64 Windows: the
# registers this calling convention preserves across a call (xmm6 to xmm15
# among them), the stack pointer and the resume address.
# struct layout (errors/guarded_region.cpp): rbx rbp rdi rsi r12 r13 r14 r15
# rsp rip, then xmm6..xmm15 at 80
        .text

# int errors_guard_save(GuardContext* context)   -> 0; 1 when resumed
        .globl  errors_guard_save
errors_guard_save:
        mov     %rbx, 0(%rcx)
        mov     %rbp, 8(%rcx)
        mov     %rdi, 16(%rcx)
        mov     %rsi, 24(%rcx)
        mov     %r12, 32(%rcx)
        mov     %r13, 40(%rcx)
        mov     %r14, 48(%rcx)
        mov     %r15, 56(%rcx)
        lea     8(%rsp), %rdx           # the stack pointer after our return
        mov     %rdx, 64(%rcx)
        mov     (%rsp), %rdx            # our return address
        mov     %rdx, 72(%rcx)
        movups  %xmm6, 80(%rcx)
        movups  %xmm7, 96(%rcx)
        movups  %xmm8, 112(%rcx)
        movups  %xmm9, 128(%rcx)
        movups  %xmm10, 144(%rcx)
        movups  %xmm11, 160(%rcx)
        movups  %xmm12, 176(%rcx)
        movups  %xmm13, 192(%rcx)
        movups  %xmm14, 208(%rcx)
        movups  %xmm15, 224(%rcx)
        xor     %eax, %eax
        ret

# void errors_guard_resume(const GuardContext* context)   never returns
        .globl  errors_guard_resume
errors_guard_resume:
        mov     0(%rcx), %rbx
        mov     8(%rcx), %rbp
        mov     16(%rcx), %rdi
        mov     24(%rcx), %rsi
        mov     32(%rcx), %r12
        mov     40(%rcx), %r13
        mov     48(%rcx), %r14
        mov     56(%rcx), %r15
        movups  80(%rcx), %xmm6
        movups  96(%rcx), %xmm7
        movups  112(%rcx), %xmm8
        movups  128(%rcx), %xmm9
        movups  144(%rcx), %xmm10
        movups  160(%rcx), %xmm11
        movups  176(%rcx), %xmm12
        movups  192(%rcx), %xmm13
        movups  208(%rcx), %xmm14
        movups  224(%rcx), %xmm15
        mov     64(%rcx), %rsp
        mov     $1, %eax                # errors_guard_save "returns" 1
        jmp     *72(%rcx)
