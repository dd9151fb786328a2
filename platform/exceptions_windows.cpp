// Unhandled exceptions on Windows: the system's own records reach the
// installed filter unchanged.
//
// The filter is also reached through a vectored handler, which the system
// calls before it searches for a handler. On x86-64 that search unwinds by
// the unwind tables, and the run-time's code carries none: it keeps classic
// frame-pointer chains, which its error report walks, and the layout that
// the tables describe would move the frame pointer away from the saved one.
// The search could not get through those frames to the unhandled-exception
// filter. On i386 the search walks the handler chain, which the run-time
// never extends, but the system's last handler may end the process on some
// codes (a console's Ctrl+C exit) without asking the filter. So exceptions
// raised in the executable's own code go to the filter first on both; those
// raised elsewhere (in a system library that may handle them itself) keep
// the system's order.
#include <cstddef>

#include "platform/cpu.h"
#include "platform/exceptions.h"
#include "platform/services.h"
#include "platform/windows_api.h"

extern "C" {
extern IMAGE_DOS_HEADER __ImageBase;
// ntdll's service; the SDK headers declare it for drivers only.
__declspec(dllimport) void NTAPI RtlRaiseException(EXCEPTION_RECORD* record);
}

namespace platform {
namespace {

static_assert(sizeof(ExceptionRecord) == sizeof(EXCEPTION_RECORD));
static_assert(offsetof(ExceptionRecord, code) == offsetof(EXCEPTION_RECORD, ExceptionCode));
static_assert(offsetof(ExceptionRecord, address) == offsetof(EXCEPTION_RECORD, ExceptionAddress));
#if defined(__x86_64__)
static_assert(offsetof(FaultContext, instruction_pointer) == offsetof(CONTEXT, Rip));
static_assert(offsetof(FaultContext, stack_pointer) == offsetof(CONTEXT, Rsp));
static_assert(offsetof(FaultContext, frame_pointer) == offsetof(CONTEXT, Rbp));
static_assert(offsetof(FaultContext, stack_segment) == offsetof(CONTEXT, SegSs));
#else
static_assert(offsetof(FaultContext, instruction_pointer) == offsetof(CONTEXT, Eip));
static_assert(offsetof(FaultContext, stack_pointer) == offsetof(CONTEXT, Esp));
static_assert(offsetof(FaultContext, frame_pointer) == offsetof(CONTEXT, Ebp));
static_assert(offsetof(FaultContext, stack_segment) == offsetof(CONTEXT, SegSs));
#endif
static_assert(sizeof(ExceptionPointers) == sizeof(EXCEPTION_POINTERS));

constinit ExceptionFilter installed_filter = nullptr;

// The system calls its filters with its own calling convention (stdcall on
// i386), the run-time's filter has the language's.
LONG WINAPI call_installed_filter(EXCEPTION_POINTERS* pointers) {
    const ExceptionFilter filter = installed_filter;
    if (filter == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    return filter(reinterpret_cast<ExceptionPointers*>(pointers));
}

constinit void* vectored_handler = nullptr;

bool in_own_image(std::uintptr_t address) {
    const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    return address >= base && address - base < headers->OptionalHeader.SizeOfImage;
}

// Set at the first stack overflow: from then on the stack has no guard page.
constinit bool stack_overflowed = false;

LONG WINAPI first_chance(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        stack_overflowed = true;
    }
    const auto* context = reinterpret_cast<const FaultContext*>(pointers->ContextRecord);
    if (!in_own_image(context->instruction_pointer)) return EXCEPTION_CONTINUE_SEARCH;
    return call_installed_filter(pointers);
}

}  // namespace

bool internal::faults_reach_filter() { return vectored_handler != nullptr; }

void probe_stack(std::size_t bytes) {
    if (!stack_overflowed) cpu::touch_stack_below(bytes);
}

ExceptionFilter set_unhandled_exception_filter(ExceptionFilter filter) {
    const ExceptionFilter previous = installed_filter;
    installed_filter = filter;
    SetUnhandledExceptionFilter(filter != nullptr ? call_installed_filter : nullptr);
    if (filter != nullptr && vectored_handler == nullptr) {
        vectored_handler = AddVectoredExceptionHandler(1, first_chance);
    } else if (filter == nullptr && vectored_handler != nullptr) {
        RemoveVectoredExceptionHandler(vectored_handler);
        vectored_handler = nullptr;
    }
    return previous;
}

}  // namespace platform

// Raised by the system's own service, called from a routine with a frame of
// its own: the record and context that the filter receives put the
// exception at the return from that call, in this routine, and the frame
// chain continues at its caller.
extern "C" __attribute__((noinline)) void platform_raise_exception(std::uint32_t code) {
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = code;
    RtlRaiseException(&record);
}

namespace platform {

void raise_exception(std::uint32_t code) { platform_raise_exception(code); }

}  // namespace platform
