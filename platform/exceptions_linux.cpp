// Unhandled exceptions on Linux x86-64: the fault signals are caught on an
// alternate stack, described as a Windows exception record and context, and
// handed to the installed filter.
//
// Everything reachable from on_fault is async-signal-safe: no allocation,
// no locks, no C library, only raw system calls and the state below.
#include <signal.h>
#include <sys/ucontext.h>

#include <cstddef>

#include "platform/cpu.h"
#include "platform/divisor_x86_64.h"
#include "platform/exceptions.h"
#include "platform/internal.h"
#include "platform/services.h"
#include "platform/syscall_linux_x86_64.h"

extern "C" {
void platform_raise_exception(std::uint32_t code);
void platform_signal_return();
extern char platform_raise_site[];
// Written by platform_raise_exception just before it traps.
std::uint32_t platform_raise_code = 0;
}

namespace platform {
namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

struct KernelStack {
    void* sp;
    int flags;
    std::size_t size;
};

constinit ExceptionFilter installed_filter = nullptr;
constinit bool handlers_installed = false;

unsigned long signal_bit(int signo) { return 1ul << (signo - 1); }

void set_action(int signo, void (*handler)(int, siginfo_t*, void*), unsigned long flags) {
    unsigned long mask = 0;
    // Every fault signal stays blocked while the handler runs, so that a
    // fault inside the handler itself is forced to the default action by
    // the kernel instead of re-entering: the filter is never entered twice
    // at once.
    for (int s : fault_signals) mask |= signal_bit(s);
    const sys::KernelSigaction action = {reinterpret_cast<void*>(handler),
                                         flags | sys::sa_restorer, platform_signal_return, mask};
    sys::set_signal_action(signo, action);
}

void set_default_action(int signo) {
    static_assert(SIG_DFL == nullptr, "the default action is the null handler");
    const sys::KernelSigaction action = {nullptr, 0, nullptr, 0};
    sys::set_signal_action(signo, action);
}

// Prefixes that may stand before an opcode in 64-bit code, REX included.
bool is_prefix_byte(std::uint8_t b) {
    return cpu::is_legacy_prefix(b) || (b & 0xF0) == 0x40;
}

// Linux reports a general-protection fault as SIGSEGV with SI_KERNEL, both
// for privileged instructions and for bad (non-canonical) addresses. The
// instruction's own bytes tell them apart.
bool is_privileged_instruction(std::uintptr_t pc) {
    std::uint8_t code[16];
    if (!read_process_memory(pc, code, sizeof code)) return false;
    std::size_t i = 0;
    while (i < 15 && is_prefix_byte(code[i])) ++i;
    const std::uint8_t op = code[i];
    switch (op) {
        case 0xF4:  // hlt
        case 0xFA:  // cli
        case 0xFB:  // sti
        case 0xE4: case 0xE5: case 0xE6: case 0xE7:  // in/out imm8
        case 0xEC: case 0xED: case 0xEE: case 0xEF:  // in/out dx
        case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // ins/outs
            return true;
        case 0x0F: break;
        default: return false;
    }
    const std::uint8_t op2 = code[i + 1];
    const std::uint8_t reg = (code[i + 2] >> 3) & 7;
    switch (op2) {
        case 0x06:  // clts
        case 0x08:  // invd
        case 0x09:  // wbinvd
        case 0x20: case 0x21: case 0x22: case 0x23:  // mov to/from cr, dr
        case 0x30:  // wrmsr
        case 0x32:  // rdmsr
            return true;
        case 0x00: return reg == 2 || reg == 3;  // lldt, ltr
        case 0x01: return reg == 2 || reg == 3 || reg == 6;  // lgdt, lidt, lmsw
        default: return false;
    }
}

// The exception an x87 fault stands for, from the unit's own status: the
// unmasked exception flags, with the stack-fault bit telling a register
// stack overflow from another invalid operation.
std::uint32_t x87_exception_code(const ucontext_t& uc) {
    if (uc.uc_mcontext.fpregs == nullptr) return 0;
    const unsigned status = uc.uc_mcontext.fpregs->swd;
    const unsigned control = uc.uc_mcontext.fpregs->cwd;
    const unsigned raised = status & ~control & 0x3F;
    if (raised & 0x01) {
        return (status & 0x40) ? exception_flt_stack_check : exception_flt_invalid_operation;
    }
    if (raised & 0x02) return exception_flt_denormal_operand;
    if (raised & 0x04) return exception_flt_divide_by_zero;
    if (raised & 0x08) return exception_flt_overflow;
    if (raised & 0x10) return exception_flt_underflow;
    if (raised & 0x20) return exception_flt_inexact_result;
    return 0;
}

// A division trap is a division by zero unless the divisor the faulting
// instruction read is not zero: then the quotient did not fit.
std::uint32_t integer_division_code(const ucontext_t& uc, std::uintptr_t pc) {
    std::uint8_t code[16];
    if (!read_process_memory(pc, code, sizeof code)) return exception_int_divide_by_zero;
    const greg_t* r = uc.uc_mcontext.gregs;
    const GeneralRegisters registers = {
        static_cast<std::uint64_t>(r[REG_RAX]), static_cast<std::uint64_t>(r[REG_RCX]),
        static_cast<std::uint64_t>(r[REG_RDX]), static_cast<std::uint64_t>(r[REG_RBX]),
        static_cast<std::uint64_t>(r[REG_RSP]), static_cast<std::uint64_t>(r[REG_RBP]),
        static_cast<std::uint64_t>(r[REG_RSI]), static_cast<std::uint64_t>(r[REG_RDI]),
        static_cast<std::uint64_t>(r[REG_R8]),  static_cast<std::uint64_t>(r[REG_R9]),
        static_cast<std::uint64_t>(r[REG_R10]), static_cast<std::uint64_t>(r[REG_R11]),
        static_cast<std::uint64_t>(r[REG_R12]), static_cast<std::uint64_t>(r[REG_R13]),
        static_cast<std::uint64_t>(r[REG_R14]), static_cast<std::uint64_t>(r[REG_R15]),
    };
    return divisor_of(code, sizeof code, pc, registers, read_process_memory) == Divisor::not_zero
               ? exception_int_overflow
               : exception_int_divide_by_zero;
}

std::uint32_t arithmetic_exception_code(const siginfo_t& info, const ucontext_t& uc,
                                        std::uintptr_t pc) {
    switch (info.si_code) {
        case FPE_INTDIV: return integer_division_code(uc, pc);
        case FPE_INTOVF: return exception_int_overflow;
        case FPE_FLTSUB: return exception_array_bounds_exceeded;
        default: break;
    }
    if (std::uint32_t code = x87_exception_code(uc)) return code;
    // An SSE fault, whose flags are in MXCSR rather than the x87 status.
    switch (info.si_code) {
        case FPE_FLTDIV: return exception_flt_divide_by_zero;
        case FPE_FLTOVF: return exception_flt_overflow;
        case FPE_FLTUND: return exception_flt_underflow;
        case FPE_FLTRES: return exception_flt_inexact_result;
        default: return exception_flt_invalid_operation;
    }
}

bool in_stack_reserve(std::uintptr_t address) {
    const internal::StackReserve& r = internal::stack_reserve;
    return address >= r.low && address < r.high;
}

// The Windows exception code of a fault signal. May move `address` back to
// the instruction that raised it (a breakpoint reports the one after). It
// names the fault and changes nothing else; on_fault acts on it.
std::uint32_t exception_code_for(int signo, const siginfo_t& info, const ucontext_t& uc,
                                 std::uintptr_t& address) {
    switch (signo) {
        case SIGSEGV: {
            const auto target = reinterpret_cast<std::uintptr_t>(info.si_addr);
            if (info.si_code == SI_KERNEL && is_privileged_instruction(address)) {
                return exception_priv_instruction;
            }
            if (info.si_code != SI_KERNEL && in_stack_reserve(target)) {
                return exception_stack_overflow;
            }
            return exception_access_violation;
        }
        case SIGBUS:
            return info.si_code == BUS_ADRALN ? exception_datatype_misalignment
                                              : exception_in_page_error;
        case SIGILL:
            if (address == reinterpret_cast<std::uintptr_t>(platform_raise_site)) {
                return platform_raise_code;
            }
            return exception_illegal_instruction;
        case SIGFPE:
            return arithmetic_exception_code(info, uc, address);
        case SIGTRAP: {
            if (info.si_code == TRAP_TRACE) return exception_single_step;
            std::uint8_t previous = 0;
            if (read_process_memory(address - 1, &previous, 1) && previous == 0xCC) --address;
            return exception_breakpoint;
        }
        default:
            return exception_illegal_instruction;
    }
}

// Leaves the fault to the system: the default action of the signal, which
// ends the process as an unhandled exception does on Windows. The signal is
// sent again rather than re-executed, since a breakpoint or a raised
// exception would not fault a second time; it stays pending until the
// handler returns and the mask is lifted.
void fall_back_to_default(int signo) {
    set_default_action(signo);
    const long pid = sys::call0(sys::nr_getpid);
    const long tid = sys::call0(sys::nr_gettid);
    sys::call3(sys::nr_tgkill, pid, tid, signo);
}

void on_fault(int signo, siginfo_t* info, void* raw_context) {
    auto* uc = static_cast<ucontext_t*>(raw_context);
    greg_t* regs = uc->uc_mcontext.gregs;
    const ExceptionFilter filter = installed_filter;
    // A fault signal that another process (or this one) sent names no
    // instruction that faulted: it takes the signal's own action, as it
    // would in a process without the run-time. The kernel marks its own
    // faults with a positive code (SI_KERNEL included); a sender's code is
    // SI_USER, SI_QUEUE, SI_TKILL or another value of zero or below.
    if (info->si_code <= 0 || filter == nullptr) {
        fall_back_to_default(signo);
        return;
    }

    auto pc = static_cast<std::uintptr_t>(regs[REG_RIP]);
    const std::uint32_t code = exception_code_for(signo, *info, *uc, pc);
    // An overflow of the program stack opens the reserve for the error
    // path that the filter sends it to. It is an overflow whether or not
    // the reserve opens; when it does not, the error path runs on the
    // signal stack (below). A raised stack-overflow code comes with no
    // overflow and opens nothing.
    if (signo == SIGSEGV && code == exception_stack_overflow) internal::open_stack_reserve();
    ExceptionRecord record = {code, pc};
    // Since Linux 4.8 the saved stack segment is in the top 16 bits of the
    // selector word; older kernels leave it out, and a fault of this
    // thread's then runs on the one stack segment that user code has.
    std::uint32_t ss;
    if (uc->uc_flags & 0x2 /* UC_SIGCONTEXT_SS */) {
        const auto selectors = static_cast<unsigned long>(regs[REG_CSGSFS]);
        ss = static_cast<std::uint32_t>((selectors >> 48) & 0xFFFF);
    } else {
        asm("mov %%ss, %0" : "=r"(ss));
    }
    FaultContext context = {pc, static_cast<std::uintptr_t>(regs[REG_RSP]),
                            static_cast<std::uintptr_t>(regs[REG_RBP]), ss};
    ExceptionPointers pointers = {&record, &context};

    const long verdict = filter(&pointers);
    if (verdict != exception_continue_execution) {
        fall_back_to_default(signo);
        return;
    }
    // A raised exception that the filter resumes in place returns from the
    // raising call, as a continued exception does on Windows.
    if (signo == SIGILL && context.instruction_pointer == pc &&
        pc == reinterpret_cast<std::uintptr_t>(platform_raise_site)) {
        context.instruction_pointer += 2;  // ud2
    }
    // A stack overflow whose reserve the system refused to open leaves the
    // error path no stack where the fault left it: every push would fault
    // again. It runs on the signal stack instead; a fault there is
    // delivered below it, on the same stack.
    if (code == exception_stack_overflow && !internal::stack_reserve.opened &&
        context.instruction_pointer != pc) {
        context.stack_pointer = internal::stack_reserve.refused_top;
    }
    regs[REG_RIP] = static_cast<greg_t>(context.instruction_pointer);
    regs[REG_RSP] = static_cast<greg_t>(context.stack_pointer);
    regs[REG_RBP] = static_cast<greg_t>(context.frame_pointer);
}

void install_handlers() {
    // A fault signal that the parent left blocked would be forced to its
    // default action without reaching the filter: unblock them.
    unsigned long unblock = 0;
    for (int s : fault_signals) unblock |= signal_bit(s);
    sys::call4(sys::nr_rt_sigprocmask, SIG_UNBLOCK, reinterpret_cast<long>(&unblock), 0,
               sizeof(unsigned long));
    // SA_SIGINFO for the fault address and context, SA_ONSTACK so that a
    // stack overflow still has a stack to run the handler on (the signal
    // stack comes with the program's stack, use_signal_stack). No
    // SA_NODEFER: the signal stays blocked inside its own handler.
    for (int s : fault_signals) set_action(s, on_fault, SA_SIGINFO | SA_ONSTACK);
    handlers_installed = true;
}

}  // namespace

namespace internal {

[[gnu::hot]] bool use_signal_stack(void* base, std::size_t size) {
    KernelStack stack = {base, 0, size};
    return !sys::failed(sys::call2(sys::nr_sigaltstack, reinterpret_cast<long>(&stack), 0));
}

}  // namespace internal

// Removing the filter leaves the handlers in place: without a filter they
// give every fault signal its default action, as they would have without
// handlers, and the filter is removed just before the process exits, when
// restoring five signal actions would cost five system calls for nothing.
[[gnu::hot]] ExceptionFilter set_unhandled_exception_filter(ExceptionFilter filter) {
    const ExceptionFilter previous = installed_filter;
    installed_filter = filter;
    if (filter != nullptr && !handlers_installed) install_handlers();
    return previous;
}

void raise_exception(std::uint32_t code) { platform_raise_exception(code); }

}  // namespace platform
