#include "report/report.h"

#include "errors/guarded_region.h"
#include "platform/services.h"

namespace report {

platform::CountedString hex_text(std::uint32_t value, int digits) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    platform::CountedString text;
    if (digits < 0) digits = 0;
    if (digits > platform::CountedString::capacity) digits = platform::CountedString::capacity;
    for (int i = digits - 1; i >= 0; --i) {
        text.bytes[i] = hex_digits[value & 0xF];
        value >>= 4;
    }
    text.length = static_cast<std::uint8_t>(digits);
    return text;
}

platform::CountedString backtrace_line(std::uintptr_t address) {
    platform::CountedString line = "  $";
    // Code addresses fit in 32 bits: the programs are linked at fixed low
    // addresses, as the report's eight digits need.
    line += hex_text(static_cast<std::uint32_t>(address), 8);
    return line;
}

namespace {

// The stack that writing one line of the report can take, with a wide
// margin: the write reaches the system's own write service.
constexpr std::uintptr_t line_stack_room = 8 * 1024;

void probe_line_stack(void*) { platform::probe_stack(line_stack_room); }

// Makes sure of the stack a line takes before any of it is written, so
// that a stack overflow near the stack's end cuts the report between two
// lines, never inside one. An overflow met here opens the stack's reserve
// for the error path and is no error of the program's: the probe is
// guarded and leaves the recorded error as it was. The walk then goes on
// on the reserve, which the fault has opened.
void make_room_for_line() {
    const std::uint16_t number = errors::error_number;
    const std::uintptr_t address = errors::error_address;
    errors::FrameRecord* const frame = errors::error_frame;
    errors::run_guarded(probe_line_stack, nullptr);
    errors::error_number = number;
    errors::error_address = address;
    errors::error_frame = frame;
}

void write_line(textio::TextStream& stream, const platform::CountedString& line) {
    make_room_for_line();
    textio::write_text(stream, line, 0);
    textio::write_line_end(stream);
}

struct Walk {
    textio::TextStream* stream;
    errors::FrameRecord* frame;
};

// Checks that cost nothing come first: a frame must be aligned for its two
// words. Whether it is readable is left to the guarded region around the
// walk, which a fault on a damaged chain unwinds to.
bool plausible(const errors::FrameRecord* frame) {
    return (reinterpret_cast<std::uintptr_t>(frame) & (alignof(errors::FrameRecord) - 1)) == 0;
}

void walk_frames(void* argument) {
    const Walk& walk = *static_cast<const Walk*>(argument);
    const bool device = textio::is_character_device(walk.stream->handle);
    errors::FrameRecord* current = walk.frame;
    if (current == nullptr) return;
    int count = 0;
    for (;;) {
        if (!plausible(current)) return;
        const std::uintptr_t ret = current->return_address;
        errors::FrameRecord* next = current->caller_frame;
        if (ret == 0) return;
        write_line(*walk.stream, backtrace_line(ret));
        if (next == nullptr) return;
        ++count;
        if (count > frame_dump_limit && device) return;
        if (count > frame_walk_limit) return;
        if (reinterpret_cast<std::uintptr_t>(next) <= reinterpret_cast<std::uintptr_t>(current)) {
            return;
        }
        current = next;
    }
}

}  // namespace

void dump_frames(textio::TextStream& stream, errors::FrameRecord* frame) {
    Walk walk = {&stream, frame};
    // A fault while a damaged frame is read ends the walk only; the lines
    // already written stay.
    errors::run_guarded(walk_frames, &walk);
}

void write_error_report() {
    textio::TextStream& out = textio::std_out;
    platform::CountedString head = "Runtime error ";
    head += textio::unsigned_text(errors::error_number);
    head += " at $";
    head += hex_text(static_cast<std::uint32_t>(errors::error_address), 8);
    write_line(out, head);
    write_line(out, backtrace_line(errors::error_address));
    dump_frames(out, errors::error_frame);
    write_line(out, "");
}

}  // namespace report
