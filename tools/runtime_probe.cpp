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
#include "report/check_io.h"
#include "report/report.h"
#include "errors/guarded_region.h"
#include "errors/run_time_error.h"
#include "platform/cpu.h"
#include "platform/exceptions.h"
#include "platform/services.h"
#include "platform/x87.h"
#include "textio/write_real.h"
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

void say(const platform::CountedString& text) {
    textio::write_text(textio::output, text, 0);
    textio::write_line_end(textio::output);
}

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

// Link I is entry I - 1.
constexpr auto chain_links = make_chain(std::make_index_sequence<max_chain_length>());

template <std::uint32_t I>
void chain_link() {
    textio::write_text(textio::output, "exit procedure ", 0);
    textio::write_unsigned(textio::output, I, 0);
    textio::write_line_end(textio::output);
    if (I < chain_length) app::exit_proc = chain_links[I];
    app::halt(static_cast<std::uint8_t>(I));
}

// --- run-time errors ---------------------------------------------------------

// Keeps the compiler from folding the scenarios' arithmetic, recursion and
// loads away.
constinit volatile int sink = 0;

// As if the I/O statement before the check had failed with `number`.
__attribute__((noinline)) void failing_statement(std::uint32_t number) {
    textio::io_result = static_cast<std::uint16_t>(number);
    report::check_io();
}

// `calls` activations of this routine are on the stack when the innermost
// one's I/O statement fails.
__attribute__((noinline)) void recurse_then_fail(std::uint32_t calls) {
    if (calls <= 1) {
        textio::io_result = 2;
        report::check_io();
    } else {
        recurse_then_fail(calls - 1);
    }
    sink = sink + 1;
}

// Recurses until no more than `room` bytes of the program's stack are left
// below, then fails an I/O statement there: the error path and the stack
// probe before each line of its report meet the stack's end, in one run,
// on every target.
__attribute__((noinline)) void fail_near_stack_end(std::uint32_t room) {
    volatile char frame[256];
    frame[0] = 1;
    asm volatile("" : : "r"(frame) : "memory");
    if (platform::cpu::stack_pointer() - app::system_stack_bottom > room) {
        fail_near_stack_end(room);
    } else {
        textio::io_result = 2;
        report::check_io();
    }
    sink = sink + frame[0];
}

// The scenario's own routine, one frame between main_program and the
// recursion whatever the compiler inlines: a lambda's call through a
// function pointer is one frame or two, as its body is inlined into the
// pointer's routine or not (GCC with the undefined-behaviour checks keeps
// it out of line).
__attribute__((noinline)) void frames_scenario(std::uint32_t calls) {
    recurse_then_fail(calls);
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
constinit int* volatile null_pointer = nullptr;
// A value other than zero that the compiler cannot know is read-only data
// read through a volatile reference: the image holds no initialised
// writable data (platform/every_run_first_linux.ld).
constexpr long double minus_one_value = -1.0L;
constexpr const volatile long double& minus_one = minus_one_value;

// The division must reach the processor even in a sanitizer build.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
    sink = 100 / int_zero;
}

constexpr int int_min_value = -2147483647 - 1;
constexpr int int_minus_one_value = -1;
constexpr const volatile int& int_min = int_min_value;
constexpr const volatile int& int_minus_one = int_minus_one_value;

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

// The faulting store is the routine's last instruction before it leaves
// its frame.
__attribute__((noinline)) void write_null() { *null_pointer = sink; }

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

// An exit procedure that overflows the stack again, after the first
// overflow has opened the reserve and the error path runs on it.
void overflowing_exit_proc() {
    say("exit procedure overflows");
    recurse_without_end(0);
}

// Few frames, each larger than a report's line needs: the overflow comes
// within some 30 frames of the program's own, and its report reaches them.
__attribute__((noinline)) void recurse_with_large_frames(int level) {
    volatile char frame[8192];
    frame[0] = static_cast<char>(level);
    frame[sizeof frame - 1] = static_cast<char>(level);
    // The frame is taken whole: its address escapes.
    asm volatile("" : : "r"(frame) : "memory");
    if (sink >= 0) recurse_with_large_frames(level + 1);  // sink never goes negative
    sink = frame[0] + frame[sizeof frame - 1];
}

// A fault in a routine whose own frame record now points at an address
// that no load can read, above every stack: the walk faults after the
// first frame line.
__attribute__((noinline)) void fault_with_damaged_chain() {
    // Volatile: the damage is done before the fault, whatever the
    // compiler's order of the two.
    auto* own = static_cast<volatile errors::FrameRecord*>(__builtin_frame_address(0));
    own->caller_frame = reinterpret_cast<errors::FrameRecord*>(~std::uintptr_t{0xFFF});
    sink = *null_pointer;
}

// --- a guarded region unwound by a fault -----------------------------------

// A word pattern that fills the register whatever its width.
constexpr std::uintptr_t word_pattern(unsigned n) {
    return static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ull * (2 * n + 1));
}

// Seven words, as many as the registers that a call preserves on x86-64
// Windows beside the frame pointer, and ten reals, as many as its preserved
// vector registers. Read through volatile references, so that none can be
// computed again after the call: live across a region whose body faults,
// they come back whole only when the region's resume restores every such
// register.
constexpr std::uintptr_t kept_word_values[7] = {
    word_pattern(0), word_pattern(1), word_pattern(2), word_pattern(3),
    word_pattern(4), word_pattern(5), word_pattern(6)};
constexpr double kept_real_values[10] = {
    1.5, -2.25, 3.125, -4.0625, 5.03125, -6.015625, 7.5e100, -8.25e-100, 9.0e300, -1.0e-300};
constexpr const volatile std::uintptr_t (&kept_words)[7] = kept_word_values;
constexpr const volatile double (&kept_reals)[10] = kept_real_values;

// Other values in the same registers when the fault comes: what the
// resume finds in them is not what the routine around the region left.
constexpr std::uintptr_t other_word_values[7] = {
    word_pattern(7), word_pattern(8), word_pattern(9), word_pattern(10),
    word_pattern(11), word_pattern(12), word_pattern(13)};
constexpr double other_real_values[10] = {
    -1.5, 2.25, -3.125, 4.0625, -5.03125, 6.015625, -7.5e100, 8.25e-100, -9.0e300, 1.0e-300};
constexpr const volatile std::uintptr_t (&other_words)[7] = other_word_values;
constexpr const volatile double (&other_reals)[10] = other_real_values;
constinit volatile std::uintptr_t word_sink = 0;
constinit volatile double real_sink = 0.0;

__attribute__((noinline)) void fault_with_other_values(void*) {
    const std::uintptr_t o0 = other_words[0], o1 = other_words[1], o2 = other_words[2],
                         o3 = other_words[3], o4 = other_words[4], o5 = other_words[5],
                         o6 = other_words[6];
    const double q0 = other_reals[0], q1 = other_reals[1], q2 = other_reals[2],
                 q3 = other_reals[3], q4 = other_reals[4], q5 = other_reals[5],
                 q6 = other_reals[6], q7 = other_reals[7], q8 = other_reals[8],
                 q9 = other_reals[9];
    read_null();
    // Each value is stored on its own after the call, so that each one is
    // live across it, in a preserved register.
    for (const std::uintptr_t o : {o0, o1, o2, o3, o4, o5, o6}) word_sink = o;
    for (const double q : {q0, q1, q2, q3, q4, q5, q6, q7, q8, q9}) real_sink = q;
}

__attribute__((noinline)) void fault_in_guarded_region() {
    const std::uintptr_t w0 = kept_words[0], w1 = kept_words[1], w2 = kept_words[2],
                         w3 = kept_words[3], w4 = kept_words[4], w5 = kept_words[5],
                         w6 = kept_words[6];
    const double r0 = kept_reals[0], r1 = kept_reals[1], r2 = kept_reals[2],
                 r3 = kept_reals[3], r4 = kept_reals[4], r5 = kept_reals[5],
                 r6 = kept_reals[6], r7 = kept_reals[7], r8 = kept_reals[8],
                 r9 = kept_reals[9];
    const bool completed = errors::run_guarded(fault_with_other_values, nullptr);
    const bool words_kept = w0 == kept_words[0] && w1 == kept_words[1] && w2 == kept_words[2] &&
                            w3 == kept_words[3] && w4 == kept_words[4] && w5 == kept_words[5] &&
                            w6 == kept_words[6];
    const bool reals_kept = r0 == kept_reals[0] && r1 == kept_reals[1] && r2 == kept_reals[2] &&
                            r3 == kept_reals[3] && r4 == kept_reals[4] && r5 == kept_reals[5] &&
                            r6 == kept_reals[6] && r7 == kept_reals[7] && r8 == kept_reals[8] &&
                            r9 == kept_reals[9];
    // The fault was the region's to end, not the program's.
    errors::error_number = 0;
    errors::error_address = 0;
    errors::error_frame = nullptr;
    say(completed ? platform::CountedString("region completed")
                  : platform::CountedString("region unwound"));
    say(words_kept ? platform::CountedString("words kept") : platform::CountedString("words lost"));
    say(reals_kept ? platform::CountedString("reals kept") : platform::CountedString("reals lost"));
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
                       report::hex_text(platform::x87::control_word() & ~0x40u, 4), 0);
    textio::write_text(textio::output, " status ", 0);
    textio::write_text(textio::output,
                       report::hex_text(platform::x87::status_word() & 0x3F, 2), 0);
    textio::write_line_end(textio::output);
    // A pending exception would fault here.
    textio::write_real(textio::output, real_zero + 1.0L, textio::real::no_width, -1,
                       textio::real::kind_double);
    textio::write_line_end(textio::output);
}

void print_hypotenuse(double a, double b) {
    textio::write_real(textio::output, app::hypotenuse(a, b), textio::real::no_width, -1,
                       textio::real::kind_double);
    textio::write_line_end(textio::output);
}

// What NUMBER a scenario takes: none, or one in [low, high].
struct NumberRange {
    bool taken;
    std::uint32_t low;
    std::uint32_t high;
};

constexpr NumberRange no_number = {false, 0, 0};
constexpr NumberRange any_number = {true, 0, 0xFFFFFFFFu};

// "from LOW to HIGH", or nothing for any 32-bit number.
platform::CountedString range_text(const NumberRange& range) {
    platform::CountedString text;
    if (range.low == any_number.low && range.high == any_number.high) return text;
    text += "from ";
    text += textio::unsigned_text(range.low);
    text += " to ";
    text += textio::unsigned_text(range.high);
    return text;
}

struct Scenario {
    const char* name;
    NumberRange number;
    const char* what;  // one line for the usage
    void (*run)(std::uint32_t n);
};

const Scenario scenarios[] = {
    {"halt", {true, 0, 255}, "ends through halt with NUMBER as the exit status",
     [](std::uint32_t n) {
         say("halting");
         app::halt(static_cast<std::uint8_t>(n));
     }},
    {"exit-procs", no_number,
     "three exit procedures; the second halts with 9, so the status is 9",
     [](std::uint32_t) {
         app::exit_proc = exit_proc_first;
         say("main program done");
     }},
    {"exit-procs-after-failure", no_number,
     "exit-procs after an I/O statement whose failure (5) nobody checked",
     [](std::uint32_t) {
         app::exit_proc = exit_proc_first;
         textio::io_result = 5;
     }},
    {"halt-chain", {true, 1, max_chain_length},
     "NUMBER exit procedures, each halting with its own number",
     [](std::uint32_t n) {
         chain_length = n;
         app::exit_proc = chain_link<1>;
         say("main program done");
     }},
    // io_result holds 16 bits, and 0 is no failure.
    {"io-error", {true, 1, 0xFFFF}, "an I/O statement fails with the I/O result NUMBER",
     [](std::uint32_t n) { failing_statement(n); }},
    {"frames", {true, 1, 0xFFFFFFFFu},
     "NUMBER nested calls, the innermost failing with I/O result 2", frames_scenario},
    {"error-near-stack-end", {true, 256, 131072},
     "error 2 with at most NUMBER bytes left above the bottom of the program's stack",
     [](std::uint32_t n) { fail_near_stack_end(n); }},
    {"damaged-frame", no_number, "error 2 from a frame chain that runs into unmapped memory",
     [](std::uint32_t) { damaged_frame(); }},
    {"null-return", no_number, "error 2 from a frame record with a null return address",
     [](std::uint32_t) { null_return(); }},
    {"report-write-fails", no_number, "error 2 after standard output has been closed",
     [](std::uint32_t) { report_write_fails(); }},
    {"bad-mode", no_number, "opens a standard stream with a bad mode: error 102",
     [](std::uint32_t) { open_with_bad_mode(); }},
    {"fault-in-exit-proc", no_number, "an exit procedure reads a null pointer: error 216",
     [](std::uint32_t) {
         app::exit_proc = faulting_exit_proc;
         say("main program done");
     }},
    {"recurring-fault", no_number, "an exit procedure that reinstalls itself and faults",
     [](std::uint32_t) { app::exit_proc = recurring_fault_exit_proc; }},
    {"div0", no_number, "an integer division by zero: error 200",
     [](std::uint32_t) { divide_by_zero(); }},
    {"int-overflow", no_number, "an integer division whose quotient does not fit: error 215",
     [](std::uint32_t) { divide_overflowing(); }},
    {"fdiv0", no_number, "a floating-point division by zero: error 200, the x87 state shown",
     [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         real_divide_by_zero();
     }},
    {"sqrt-neg", no_number, "the square root of -1: error 207, the x87 state shown",
     [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         square_root_of_negative();
     }},
    {"overflow", no_number, "the hypotenuse of 1e200 and 1: error 205, the x87 state shown",
     [](std::uint32_t) {
         app::exit_proc = print_fpu_state;
         print_hypotenuse(1e200, 1.0);
     }},
    {"underflow", no_number, "the hypotenuse of 1e-200 and 1e-200: no fault, 0",
     [](std::uint32_t) { print_hypotenuse(1e-200, 1e-200); }},
    {"null-read", no_number, "a read through a null pointer: error 216",
     [](std::uint32_t) { read_null(); }},
    {"null-write", no_number, "a write through a null pointer: error 216",
     [](std::uint32_t) { write_null(); }},
    {"bad-address", no_number, "a call to an unmapped address: error 216",
     [](std::uint32_t) { call_unreadable_address(); }},
    {"illegal", no_number, "an illegal instruction: error 216",
     [](std::uint32_t) { illegal_instruction(); }},
    {"privileged", no_number, "a privileged instruction: error 218",
     [](std::uint32_t) { privileged_instruction(); }},
    {"breakpoint", no_number, "a breakpoint with no debugger: error 255",
     [](std::uint32_t) { breakpoint(); }},
    {"raise", any_number, "raises the exception whose code is NUMBER",
     [](std::uint32_t n) { platform::raise_exception(n); }},
    {"raise-after-fpu-change", any_number,
     "loads the x87 control word 037F, then raises NUMBER; the x87 state shown",
     [](std::uint32_t n) {
         app::exit_proc = print_fpu_state;
         platform::x87::load_control_word(0x037F);
         platform::raise_exception(n);
     }},
    {"stack-overflow", no_number, "a recursion without end: error 202",
     [](std::uint32_t) { recurse_without_end(0); }},
    {"second-stack-overflow", no_number,
     "a stack overflow, then another in an exit procedure: ends by the fault's signal",
     [](std::uint32_t) {
         app::exit_proc = overflowing_exit_proc;
         recurse_without_end(0);
     }},
    {"large-frame-overflow", no_number,
     "a recursion of 8 KiB frames without end: error 202 within 40 frames",
     [](std::uint32_t) { recurse_with_large_frames(0); }},
    {"fault-in-walk", no_number, "a fault whose own frame record is damaged: error 216",
     [](std::uint32_t) { fault_with_damaged_chain(); }},
    {"fault-in-region", no_number,
     "a fault in a guarded region: unwound, every preserved register kept",
     [](std::uint32_t) { fault_in_guarded_region(); }},
    {"flush-empty", no_number,
     "flushes standard output with nothing waiting, then checks: no error",
     [](std::uint32_t) {
         textio::flush_stream(textio::output);
         report::check_io();
         say("flushed nothing");
     }},
};

platform::CountedString counted(const char* text) {
    platform::CountedString counted_text;
    while (text[counted_text.length] != '\0' && counted_text.length < counted_text.capacity) {
        counted_text.bytes[counted_text.length] = text[counted_text.length];
        ++counted_text.length;
    }
    return counted_text;
}

void write_usage(textio::TextStream& stream) {
    const auto line = [&](const platform::CountedString& text) {
        textio::write_text(stream, text, 0);
        textio::write_line_end(stream);
    };
    line("usage: runtime-probe SCENARIO [NUMBER]");
    line("  or:  runtime-probe -h | --help | --version");
    line("");
    line("Runs the program's frame and run-time with SCENARIO as its body, to");
    line("drive the error and fault paths from outside. NUMBER is decimal, or");
    line("hexadecimal after 0x. Scenarios:");
    for (const Scenario& s : scenarios) {
        platform::CountedString head = "  ";
        head += counted(s.name);
        if (s.number.taken) head += " NUMBER";
        // The description in a column of its own, on the next line after a
        // long head.
        constexpr int column = 24;
        textio::write_text(stream, head, 0);
        if (head.length + 1 >= column) {
            textio::write_line_end(stream);
            textio::write_text(stream, "", column);
        } else {
            textio::write_text(stream, "", column - head.length);
        }
        textio::write_text(stream, counted(s.what), 0);
        textio::write_line_end(stream);
        const platform::CountedString range = range_text(s.number);
        if (s.number.taken && range.length > 0) {
            textio::write_text(stream, "", column);
            textio::write_text(stream, "NUMBER ", 0);
            textio::write_text(stream, range, 0);
            textio::write_line_end(stream);
        }
    }
    line("");
    line("Exit status: the scenario's, as the program's would be: 0 after a normal");
    line("run; after a run-time error, the low 8 bits of its number (255 when");
    line("those are 0), its report on standard output; 101 when standard output");
    line("refused the text at the end. 0 for -h, --help or --version, 2 for a");
    line("wrong argument. Its lines end in CR LF, as the program's do.");
}

// One line on standard error that says what was wrong, one that points to
// the usage, and status 2.
[[noreturn]] void refuse(const platform::CountedString& why) {
    textio::TextStream& err = textio::err_output;
    textio::write_text(err, "runtime-probe: ", 0);
    textio::write_text(err, why, 0);
    textio::write_line_end(err);
    textio::write_text(err, "Try 'runtime-probe --help' for more information.", 0);
    textio::write_line_end(err);
    app::halt(2);
}

[[noreturn]] void refuse_number(const Scenario& s, const char* given) {
    platform::CountedString why = counted(s.name);
    why += " takes a NUMBER";
    const platform::CountedString range = range_text(s.number);
    if (range.length > 0) {
        why += " ";
        why += range;
    }
    if (*given != '\0') {
        why += ", not '";
        why += counted(given);
        why += "'";
    }
    refuse(why);
}

}  // namespace

namespace app {

void main_program() {
    initialize_modules();
    read_arguments();
    const char* wanted = argument(0);
    const bool version = equal(wanted, "--version");
    if (arguments.count >= 1 && (equal(wanted, "-h") || equal(wanted, "--help") || version)) {
        if (arguments.count > 1) {
            platform::CountedString why = counted(wanted);
            why += " takes no other argument";
            refuse(why);
        }
        if (version) {
            say("runtime-probe (" RT_PROJECT_NAME ") " RT_PROJECT_VERSION);
        } else {
            write_usage(textio::output);
        }
        halt(0);
    }
    if (arguments.count == 0) refuse("no SCENARIO given");
    for (const Scenario& s : scenarios) {
        if (!equal(wanted, s.name)) continue;
        const int allowed = s.number.taken ? 2 : 1;
        if (arguments.count > allowed) {
            platform::CountedString why = "too many arguments: ";
            why += counted(s.name);
            why += s.number.taken ? platform::CountedString(" takes one NUMBER")
                                  : platform::CountedString(" takes no NUMBER");
            refuse(why);
        }
        std::uint32_t n = 0;
        if (s.number.taken &&
            (!parse_number(argument(1), &n) || n < s.number.low || n > s.number.high)) {
            refuse_number(s, argument(1));
        }
        s.run(n);
        shut_down();
    }
    platform::CountedString why = wanted[0] == '-' ? platform::CountedString("unknown option '")
                                                : platform::CountedString("unknown scenario '");
    why += counted(wanted);
    why += "'";
    refuse(why);
}

}  // namespace app
