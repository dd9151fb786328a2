#line 2 "errors/guard_i386.S"
# Saving and resuming a guarded region's registers on i386: the registers
# the calling convention preserves across a call, the stack pointer and the
# resume address. struct layout (errors/guarded_region.cpp):
# ebx ebp esi edi esp eip
        .text

# int errors_guard_save(GuardContext* context)   -> 0; 1 when resumed
        .globl  _errors_guard_save
_errors_guard_save:
        mov     4(%esp), %ecx
        mov     %ebx, 0(%ecx)
        mov     %ebp, 4(%ecx)
        mov     %esi, 8(%ecx)
        mov     %edi, 12(%ecx)
        lea     4(%esp), %edx           # the stack pointer after our return
        mov     %edx, 16(%ecx)
        mov     (%esp), %edx            # our return address
        mov     %edx, 20(%ecx)
        xor     %eax, %eax
        ret

# void errors_guard_resume(const GuardContext* context)   never returns
        .globl  _errors_guard_resume
_errors_guard_resume:
        mov     4(%esp), %ecx
        mov     0(%ecx), %ebx
        mov     4(%ecx), %ebp
        mov     8(%ecx), %esi
        mov     12(%ecx), %edi
        mov     16(%ecx), %esp
        mov     $1, %eax                # errors_guard_save "returns" 1
        jmp     *20(%ecx)
