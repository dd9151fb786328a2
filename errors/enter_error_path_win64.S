#line 2 "errors/enter_error_path_win64.S"
# enter_error_path for x86-64 Windows: where the fault filter resumes a
# faulting thread. Every register is as at the fault except the instruction
# pointer: the stack and frame pointers are the faulting routine's. Nothing
# returns here, so the stack below the fault is free to use; the calls below
# get the home area that this calling convention gives every callee.
        .text
        .globl  enter_error_path
enter_error_path:
        and     $-16, %rsp
        sub     $32, %rsp               # home area of the calls below
        call    errors_take_pending_fault   # rax = the parked fault; no x87 use
        mov     %rax, %rbx              # callee-saved across the call below
        cmpb    $0, 9(%rbx)             # reset flag
        je      1f
        # Before any floating-point instruction: the saved state of an x87
        # fault still holds its pending exception, which the next waiting
        # instruction would raise again.
        call    platform_reset_fpu
1:      movzbl  8(%rbx), %ecx           # number
        mov     0(%rbx), %rdx           # faulting address
        mov     %rbp, %r8               # the faulting routine's frame
        push    %rdx                    # run_time_error sees the faulting
        jmp     errors_run_time_error   # instruction as its caller; the
                                        # home area lies above the push
