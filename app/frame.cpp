// Start-up after the entry, and the termination of every run, normal or not.
#include "app/frame.h"

#include "report/report.h"
#include "errors/run_time_error.h"
#include "platform/exceptions.h"
#include "platform/services.h"
#include "textio/text_stream.h"

namespace app {

constinit std::uint16_t exit_code = 0;
constinit Procedure exit_proc = nullptr;
constinit std::uintptr_t entry_stack_pointer = 0;
constinit std::uintptr_t system_stack_bottom = 0;
constinit std::uint32_t stack_length = 0;
constinit std::uintptr_t stack_bottom = 0;
constinit bool program_stack_refused = false;

namespace {

// The program's table. It is laid down at the start of initialize_modules
// rather than given as initialized data: every other variable of the
// run-time starts at zero, and with this one the image needs no
// file-backed writable page, which costs a whole run a mapping and a
// copy-on-write fault at exec. Until then the table is empty, and so has
// no initialised module.
constexpr ModuleTable<1> program_modules = {1, 0, {{runtime_init, runtime_final}}};
constinit ModuleTable<1> module_table = {};

// An error inside shut_down starts it over from where it stood. A failure
// that recurs each time (an exit procedure that reinstalls itself and
// faults, a fault in the report) would start it over for ever, while a
// chain of exit procedures that each end the program moves on with every
// entry and must run whole. So only an entry that finds the same exit
// procedure waiting and the same count of initialised modules as the entry
// before it counts as stalled, and the stalled entries in a row choose
// what an entry does (shut_down_stage).
constexpr int max_stalled_entries = 8;
constinit int stalled_entries = 0;

struct ShutDownEntry {
    Procedure exit_proc;
    std::int32_t initialized_count;
    bool made;

    bool operator==(const ShutDownEntry&) const = default;
};
constinit ShutDownEntry last_entry = {};

enum class ShutDownStage {
    // The exit procedures and finalizers, then the report and the flush.
    whole,
    // After max_stalled_entries stalled entries in a row: the exit
    // procedures and finalizers skipped, only the report and the flush.
    report_and_flush,
    // Should even that fail: the process ends at once with the exit code
    // it has.
    end_at_once,
};

// Counts this entry and chooses its stage.
ShutDownStage shut_down_stage() {
    const ShutDownEntry now = {exit_proc, module_table.initialized_count, true};
    stalled_entries = now == last_entry ? stalled_entries + 1 : 0;
    last_entry = now;
    if (stalled_entries < max_stalled_entries) return ShutDownStage::whole;
    if (stalled_entries == max_stalled_entries) return ShutDownStage::report_and_flush;
    return ShutDownStage::end_at_once;
}

// Each flush of shut-down starts from a cleared io_result, so that one
// stream's failure (a closed standard error, say) cannot keep another
// stream's text, the error report among it, from its handle. A stream whose
// hand-over already lost bytes drops what it still holds (see
// TextStream::refused).
void flush_for_shut_down(textio::TextStream& stream) {
    textio::io_result = 0;
    textio::flush_stream(stream);
}

// The report goes to std_out; text that the program left waiting in
// `output` for the same handle goes first, so that a report longer than
// std_out's buffer is not split by it and the program's text comes before
// the report on every device.
void hand_over_program_text() {
    if (textio::output.buffer_pos > 0 && textio::output.handle == textio::std_out.handle) {
        flush_for_shut_down(textio::output);
    }
}

bool output_lost() {
    return textio::output.refused || textio::err_output.refused || textio::std_out.refused ||
           textio::std_err.refused;
}

void flush_output_streams() {
    flush_for_shut_down(textio::output);
    flush_for_shut_down(textio::err_output);
    flush_for_shut_down(textio::std_out);
    flush_for_shut_down(textio::std_err);
}

}  // namespace

[[gnu::hot]] void initialize_modules() {
    module_table = program_modules;
    for (std::int32_t i = 1; i <= module_table.module_count; ++i) {
        const Procedure init = module_table.entries[i - 1].initializer;
        if (init != nullptr) init();
        module_table.initialized_count = i;
    }
}

void finalize_modules() {
    // The count drops before the finalizer runs, so a finalizer that ends
    // the program is not called again by the nested shut-down.
    while (module_table.initialized_count > 0) {
        module_table.initialized_count -= 1;
        const Procedure final = module_table.entries[module_table.initialized_count].finalizer;
        if (final != nullptr) final();
    }
}

[[gnu::hot]] void runtime_init() {
    stack_length = program_stack_length;
    stack_bottom = entry_stack_pointer - stack_length;
    textio::open_standard_streams();
    // The argument list is never read, so none is built; the one memory
    // request of start-up is the program's stack, set up at the entry.
    if (program_stack_refused) errors::error_at_caller(203);
    textio::io_result = 0;
}

[[gnu::hot]] void runtime_final() {}

void halt(std::uint8_t code) {
    exit_code = code;
    shut_down();
}

[[gnu::hot]] void shut_down() {
    const ShutDownStage stage = shut_down_stage();
    if (stage == ShutDownStage::end_at_once) end_process();

    if (stage == ShutDownStage::whole) {
        while (exit_proc != nullptr) {
            textio::io_result = 0;
            const Procedure procedure = exit_proc;
            exit_proc = nullptr;  // taken off before it runs; it may install a successor
            procedure();
        }
        finalize_modules();
    }
    if (errors::error_address != 0) {
        hand_over_program_text();
        // A failure that no check took before the error (a write of an exit
        // procedure, say) must not silence the error's report.
        textio::io_result = 0;
        report::write_error_report();
    }
    flush_output_streams();
    // Text that a file or pipe refused is lost; a run that would otherwise
    // end with 0 says so with the write failure's number instead of
    // reporting success.
    if (output_lost() && exit_code == 0) exit_code = textio::io_write_failed;
    end_process();
}

[[gnu::hot]] void end_process() {
    // The standard streams stay open to the end; none is closed.
    platform::set_unhandled_exception_filter(nullptr);
    platform::exit_process(exit_code);
}

}  // namespace app
