// The program frame: start-up, the module table, exit procedures, halt
// and shut-down, and the floating-point environment of every run.
#pragma once

#include <cstdint>

namespace app {

using Procedure = void (*)();

struct ModuleEntry {
    Procedure initializer;
    Procedure finalizer;
};

template <int N>
struct ModuleTable {
    std::int32_t module_count;
    std::int32_t initialized_count;  // entries, from the first, whose initializer returned
    ModuleEntry entries[N];
};

inline constexpr std::uint32_t program_stack_length = 262144;

extern std::uint16_t exit_code;
extern Procedure exit_proc;
extern std::uintptr_t entry_stack_pointer;
// The lowest address of the program's stack as the system laid it out (on
// Windows the thread stack's whole reservation, which the system may make
// larger than the executable asks: Wine gives 1 MiB); 0 when it refused
// the stack. What the stack's end is, for a probe that must reach it.
extern std::uintptr_t system_stack_bottom;
// Named by the frame's data and set by runtime_init, as every run's
// start-up sets them; nothing of this program reads them (they serve the
// exception and thread support of a larger run-time).
extern std::uint32_t stack_length;
extern std::uintptr_t stack_bottom;
// Set by process_entry when the system refused the program's stack; the
// start-up then raises run-time error 203.
extern bool program_stack_refused;

void initialize_modules();
void finalize_modules();
void runtime_init();
void runtime_final();

[[noreturn]] void halt(std::uint8_t code);
[[noreturn]] void shut_down();
[[noreturn]] void end_process();

// The program's own statements; each executable defines it.
[[noreturn]] void main_program();

}  // namespace app

extern "C" [[noreturn]] void process_entry();
