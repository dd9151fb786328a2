#line 2 "errors/enter_error_path_i386.S"
# enter_error_path for i386 Windows: where the fault filter resumes a
# faulting thread. Every register is as at the fault except the instruction
# pointer: the stack and frame pointers are the faulting routine's. Nothing
# returns here, so the stack below the fault is free to use.
        .text
        .globl  _enter_error_path
_enter_error_path:
        and     $-16, %esp
        call    _errors_take_pending_fault  # eax = the parked fault; no x87 use
        mov     %eax, %ebx              # callee-saved across the call below
        cmpb    $0, 5(%ebx)             # reset flag
        je      1f
        # Before any floating-point instruction: the saved state of an x87
        # fault still holds its pending exception, which the next waiting
        # instruction would raise again.
        call    platform_reset_fpu
1:      movzbl  4(%ebx), %eax           # number
        mov     0(%ebx), %edx           # faulting address
        push    %ebp                    # the faulting routine's frame
        push    %edx
        push    %eax
        push    %edx                    # run_time_error sees the faulting
        jmp     errors_run_time_error   # instruction as its caller
