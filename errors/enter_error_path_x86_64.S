#line 2 "errors/enter_error_path_x86_64.S"
# enter_error_path: where the fault filter resumes a faulting thread. Every
# register is as at the fault except the instruction pointer: the stack and
# frame pointers are the faulting routine's. Nothing returns here, so the
# stack below the fault (its red zone included) is free to use.
        .text
        .globl  enter_error_path
        .type   enter_error_path, @function
enter_error_path:
        and     $-16, %rsp              # calls below need the ABI's alignment
        call    errors_take_pending_fault   # rax = the parked fault; no x87 use
        mov     %rax, %rbx              # callee-saved across the call below
        cmpb    $0, 9(%rbx)             # reset flag
        je      1f
        # Before any floating-point instruction: the saved state of an x87
        # fault still holds its pending exception, which the next waiting
        # instruction would raise again.
        call    platform_reset_fpu
1:      movzbl  8(%rbx), %edi           # number
        mov     0(%rbx), %rsi           # faulting address
        mov     %rbp, %rdx              # the faulting routine's frame
        push    %rsi                    # run_time_error sees the faulting
        jmp     errors_run_time_error   # instruction as its caller
        .size   enter_error_path, .-enter_error_path

        .section .note.GNU-stack,"",@progbits
