// runtime-probe: the program's own frame and run-time with a body chosen by
// the first argument, to drive the error and fault paths from outside.
//
// Each scenario is a routine of its own, never inlined, so that a report's
// frame lines name it. The faults are produced for real where Linux can
// produce them; `raise CODE` covers the exception codes no fault gives.
#include <array>
#include <utility>

#include "app/frame.h"
#include "app/hypotenuse.h"
#include "errors/report.h"
#include "errors/run_time_error.h"
#include "platform/exceptions.h"
#include "platform/services.h"
#include "platform/x87.h"
#include "textio/real_text.h"
#include "textio/text_stream.h"

namespace {

struct Arguments {
    char storage[4096];
    const char* items[16];
    int count;
};

constinit Arguments arguments = {};

// The arguments after the program's name.
void read_arguments() {
    std::size_t length = 0;
    if (!platform::get_arguments(arguments.storage, sizeof arguments.storage - 1, &length)) {
        return;
    }
    arguments.storage[length] = '\0';
    std::size_t i = 0;
    while (i < length && arguments.count < 16) {
        arguments.items[arguments.count++] = &arguments.storage[i];
        while (i < length && arguments.storage[i] != '\0') ++i;
        ++i;
    }
}

bool equal(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A decimal or 0x-hexadecimal unsigned number; false for anything else.
bool parse_number(const char* text, std::uint32_t* value) {
    std::uint64_t v = 0;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    for (; *text; ++text) {
        int d;
        if (*text >= '0' && *text <= '9') d = *text - '0';
        else if (base == 16 && *text >= 'a' && *text <= 'f') d = *text - 'a' + 10;
        else if (base == 16 && *text >= 'A' && *text <= 'F') d = *text - 'A' + 10;
        else return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

void say(const textio::CountedString& text) {
    textio::write_text(textio::output, text, 0);
    textio::write_line_end(textio::output);
}

[[noreturn]] void usage();

const char* argument(int index) { return index < arguments.count ? arguments.items[index] : ""; }


// --- the frame ------------------------------------------------------------

void exit_proc_third() { say("exit procedure 3"); }

void exit_proc_second() {
    say("exit procedure 2");
    app::exit_proc = exit_proc_third;
    app::halt(9);
}

void exit_proc_first() {
    say("exit procedure 1");
    app::exit_proc = exit_proc_second;
}

// A chain of exit procedures, each of which installs the next and ends the
// program with its own number: every one of them runs, once.
constinit std::uint32_t chain_length = 0;

template <std::uint32_t I>
void chain_link();

constexpr std::uint32_t max_chain_length = 16;

template <std::size_t... I>
constexpr auto make_chain(std::index_sequence<I...>) {
    return std::array<app::Procedure, sizeof...(I)>{chain_link<I + 1>...};
}

template <std::uint32_t I>
void chain_link() {
    textio::write_text(textio::output, "exit procedure ", 0);
    textio::write_unsigned(textio::output, I, 0);
    textio::write_line_end(textio::output);
    static constexpr auto links = make_chain(std::make_index_sequence<max_chain_length>());
    if (I < chain_length) app::exit_proc = links[I];
    app::halt(static_cast<std::uint8_t>(I));
}

// --- run-time errors ---------------------------------------------------------

// Keeps the compiler from folding the scenarios' arithmetic, recursion and
// loads away.
constinit volatile int sink = 0;

// As if the I/O statement before the check had failed with `number`.
__attribute__((noinline)) void failing_statement(std::uint32_t number) {
    textio::io_result = static_cast<std::uint16_t>(number);
    errors::check_io();
}

// `calls` activations of this routine are on the stack when the innermost
// one's I/O statement fails.
__attribute__((noinline)) void recurse_then_fail(std::uint32_t calls) {
    if (calls <= 1) {
        textio::io_result = 2;
        errors::check_io();
    } else {
        recurse_then_fail(calls - 1);
    }
    sink = sink + 1;
}

// Frame records laid by hand, in a page whose neighbour above cannot be read.
errors::FrameRecord* frames_before_hole(bool unmapped) {
    const std::uintptr_t page = platform::map_page_before_hole(unmapped);
    if (page == 0) app::halt(3);
    return reinterpret_cast<errors::FrameRecord*>(page + 4096 - sizeof(errors::FrameRecord));
}

__attribute__((noinline)) void damaged_frame() {
    errors::FrameRecord* record = frames_before_hole(true);
    record->return_address = reinterpret_cast<std::uintptr_t>(&app::main_program);
    record->caller_frame = reinterpret_cast<errors::FrameRecord*>(record + 1);  // unmapped
    errors::run_time_error(2, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                           record);
}

__attribute__((noinline)) void null_return() {
    errors::FrameRecord* record = frames_before_hole(false);
    record->return_address = 0;
    record->caller_frame = nullptr;
    errors::run_time_error(2, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                           record);
}

__attribute__((noinline)) void report_write_fails() {
    platform::close_handle(textio::standard_output_handle);
    failing_statement(2);
}

// --- processor faults --------------------------------------------------------

constinit volatile int int_zero = 0;
constinit volatile long double real_zero = 0.0L;
constinit volatile long double minus_one = -1.0L;
constinit int* volatile null_pointer = nullptr;

// The division must reach the processor even in a sanitizer build.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
    sink = 100 / int_zero;
}

constinit volatile int int_min = -2147483647 - 1;
constinit volatile int int_minus_one = -1;

// A quotient that does not fit: the same trap as a zero divisor.
__attribute__((noinline, no_sanitize("signed-integer-overflow"))) void divide_overflowing() {
    sink = int_min / int_minus_one;
}

__attribute__((noinline)) void real_divide_by_zero() {
    const long double q = 1.0L / real_zero;
    sink = static_cast<int>(platform::x87::store_double(q));
}

__attribute__((noinline)) void square_root_of_negative() {
    sink = static_cast<int>(platform::x87::store_double(platform::x87::square_root(minus_one)));
}

__attribute__((noinline)) void read_null() { sink = *null_pointer; }

__attribute__((noinline)) void call_unreadable_address() {
    const std::uintptr_t page = platform::map_page_before_hole(true);
    if (page == 0) app::halt(3);
    auto* target = reinterpret_cast<void (*)()>(page + 4096);
    target();
    sink = 1;
}

__attribute__((noinline)) void illegal_instruction() { asm volatile("ud2"); }

__attribute__((noinline)) void privileged_instruction() { asm volatile("hlt"); }

__attribute__((noinline)) void breakpoint() { asm volatile("int3"); }

__attribute__((noinline)) void recurse_without_end(int level) {
    volatile char frame[256];
    frame[0] = static_cast<char>(level);
    if (sink >= 0) recurse_without_end(level + 1);  // sink never goes negative
    sink = frame[0];
}

// A fault in a routine whose own frame record now points at an address
// that no load can read, above every stack: the walk faults after the
// first frame line.
__attribute__((noinline)) void fault_with_damaged_chain() {
    auto* own = static_cast<errors::FrameRecord*>(__builtin_frame_address(0));
    own->caller_frame = reinterpret_cast<errors::FrameRecord*>(~std::uintptr_t{0xFFF});
    sink = *null_pointer;
}

// --- errors during shut-down -------------------------------------------------

__attribute__((noinline)) void open_with_bad_mode() {
    static textio::TextStream stream;
    textio::open_standard_stream(stream, 0x1234, textio::standard_output_handle);
}

void faulting_exit_proc() {
    say("exit procedure faults");
    sink = *null_pointer;
}

// Puts itself back before it faults, so every shut-down it starts meets it
// again: the frame has to bound the repetition.
void recurring_fault_exit_proc() {
    say("recurring fault");
    app::exit_proc = recurring_fault_exit_proc;
    sink = *null_pointer;
}

// Shows the state of the x87 unit when shut-down begins: after a fault
// whose table entry resets it, the control word is the program's and no
// exception flag is left.
void print_fpu_state() {
    textio::write_text(textio::output, "fpu control ", 0);
    // Bit 6 is reserved and reads back as 1 on current processors.
    textio::write_text(textio::output,
                       errors::hex_text(platform::x87::control_word() & ~0x40u, 4), 0);
    textio::write_text(textio::output, " status ", 0);
    textio::write_text(textio::output,
                       errors::hex_text(platform::x87::status_word() & 0x3F, 2), 0);
    textio::write_line_end(textio::output);
    // A pending exception would fault here.
    textio::write_real(textio::output, real_zero + 1.0L, textio::no_width, -1,
                       textio::kind_double);
    textio::write_line_end(textio::output);
}

void print_hypotenuse(double a, double b) {
    textio::write_real(textio::output, app::hypotenuse(a, b), textio::no_width, -1,
                       textio::kind_double);
    textio::write_line_end(textio::output);
}

struct Scenario {
    const char* name;
    bool takes_number;
    void (*run)(std::uint32_t n);
};

const Scenario scenarios[] = {
    {"halt", true, [](std::uint32_t n) {
         if (n > 255) usage();
         say("halting");
         app::halt(static_cast<std::uint8_t>(n));
     }},
    {"exit-procs", false, [](std::uint32_t) {
         app::exit_proc = exit_proc_first;
         say("main program done");
     }},
    {"halt-chain", true, [](std::uint32_t n) {
         if (n == 0 || n > max_chain_length) usage();
         chain_length = n;
         app::exit_proc = chain_link<1>;
         say("main program done");
     }},
    {"io-error", true, [](std::uint32_t n) {
         // io_result holds 16 bits, and 0 is no failure.
         if (n == 0 || n > 0xFFFF) usage();
         failing_statement(n);
     }},
    {"frames", true, [](std::uint32_t n) { recurse_then_fail(n); }},
    {"damaged-frame", false, [](std::uint32_t) { damaged_frame(); }},
    {"null-return", false, [](std::uint32_t) { null_return(); }},
    {"report-write-fails", false, [](std::uint32_t) { report_write_fails(); }},
    {"bad-mode", false, [](std::uint32_t) { open_with_bad_mode(); }},
    {"fault-in-exit-proc", false, [](std::uint32_t) {
         app::exit_proc = faulting_exit_proc;
         say("main program done");
     }},
    {"recurring-fault", false, [](std::uint32_t) { app::exit_proc = recurring_fault_exit_proc; }},
    {"div0", false, [](std::uint32_t) { divide_by_zero(); }},
    {"int-overflow", false, [](std::uint32_t) { divide_overflowing(); }},
    {"fdiv0", false, [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         real_divide_by_zero();
     }},
    {"sqrt-neg", false, [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         square_root_of_negative();
     }},
    {"overflow", false, [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         print_hypotenuse(1e200, 1.0);
     }},
    {"underflow", false, [](std::uint32_t) { print_hypotenuse(1e-200, 1e-200); }},
    {"null-read", false, [](std::uint32_t) { read_null(); }},
    {"bad-address", false, [](std::uint32_t) { call_unreadable_address(); }},
    {"illegal", false, [](std::uint32_t) { illegal_instruction(); }},
    {"privileged", false, [](std::uint32_t) { privileged_instruction(); }},
    {"breakpoint", false, [](std::uint32_t) { breakpoint(); }},
    {"raise", true, [](std::uint32_t n) { platform::raise_exception(n); }},
    {"stack-overflow", false, [](std::uint32_t) { recurse_without_end(0); }},
    {"fault-in-walk", false, [](std::uint32_t) { fault_with_damaged_chain(); }},
};

[[noreturn]] void usage() {
    say("usage: runtime-probe SCENARIO [NUMBER]; scenarios:");
    for (const Scenario& s : scenarios) {
        textio::write_text(textio::output, "  ", 0);
        textio::CountedString name;
        while (s.name[name.length] != '\0') {
            name.bytes[name.length] = s.name[name.length];
            ++name.length;
        }
        say(name);
    }
    app::halt(2);
}

}  // namespace

namespace app {

void main_program() {
    initialize_modules();
    read_arguments();
    const char* wanted = argument(0);
    for (const Scenario& s : scenarios) {
        if (!equal(wanted, s.name)) continue;
        std::uint32_t n = 0;
        if (s.takes_number && !parse_number(argument(1), &n)) usage();
        s.run(n);
        shut_down();
    }
    usage();
}

}  // namespace app
