// The executable's entry point.
#include "app/frame.h"
#include "errors/fault_filter.h"
#include "errors/run_time_error.h"
#include "platform/cpu.h"
#include "platform/exceptions.h"
#include "platform/services.h"
#include "platform/x87.h"
#include "textio/text_stream.h"

// The kernel enters here with the stack 16-byte aligned rather than as a
// call would leave it; force_align_arg_pointer realigns it. There is no C
// library: this is the process's first instruction.
extern "C" __attribute__((force_align_arg_pointer, used, hot)) void process_entry() {
    textio::is_console = true;
    platform::begin_process(__builtin_frame_address(0));
    platform::set_unhandled_exception_filter(errors::fault_filter);
    errors::startup_stack_segment = platform::cpu::stack_segment();
    // A run-time error raised below the frame ends the run through its halt.
    errors::end_run = app::halt;
    platform::x87::reset_fpu();

    // The program runs on a stack of its own, with a guard below it and a
    // reserve for the error path after an overflow. Should the system refuse
    // it, the run goes on on the entry stack and start-up reports 203.
    const platform::ProgramStack stack = platform::map_program_stack(app::program_stack_length);
    std::uintptr_t top = stack.top;
    if (top == 0) {
        app::program_stack_refused = true;
        top = (platform::cpu::stack_pointer() - 256) & ~std::uintptr_t{15};
    }
    app::entry_stack_pointer = top;
    app::system_stack_bottom = stack.bottom;
    // main_program starts with a null frame pointer, which ends the chain
    // that an error report walks.
    platform::cpu::call_on_stack(top, app::main_program);
}
