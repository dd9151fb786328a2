#line 2 "tests/win64_error_path_fixture.S"
# Enters the x86-64 Windows error path as the fault filter resumes a
# faulting thread: by a jump, with the faulting routine's stack and frame
# pointers, and no return address of its own.
        .text

# void win64_fixture_enter(void* stack_pointer, void* frame_pointer)
# (called with the System V convention; never returns)
        .globl  win64_fixture_enter
        .type   win64_fixture_enter, @function
win64_fixture_enter:
        mov     %rdi, %rsp
        mov     %rsi, %rbp
        jmp     win64_enter_error_path

        .section .note.GNU-stack,"",@progbits
