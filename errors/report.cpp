#include "errors/report.h"

#include "errors/guarded_region.h"

namespace errors {

textio::CountedString hex_text(std::uint32_t value, int digits) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    textio::CountedString text;
    if (digits < 0) digits = 0;
    if (digits > textio::CountedString::capacity) digits = textio::CountedString::capacity;
    for (int i = digits - 1; i >= 0; --i) {
        text.bytes[i] = hex_digits[value & 0xF];
        value >>= 4;
    }
    text.length = static_cast<std::uint8_t>(digits);
    return text;
}

textio::CountedString backtrace_line(std::uintptr_t address) {
    textio::CountedString line = "  $";
    // Code addresses fit in 32 bits: the programs are linked at fixed low
    // addresses, as the report's eight digits need.
    const textio::CountedString digits = hex_text(static_cast<std::uint32_t>(address), 8);
    for (int i = 0; i < digits.length; ++i) line.bytes[line.length + i] = digits.bytes[i];
    line.length = static_cast<std::uint8_t>(line.length + digits.length);
    return line;
}

namespace {

struct Walk {
    textio::TextStream* stream;
    FrameRecord* frame;
};

// Checks that cost nothing come first: a frame must be aligned for its two
// words. Whether it is readable is left to the guarded region around the
// walk, which a fault on a damaged chain unwinds to.
bool plausible(const FrameRecord* frame) {
    return (reinterpret_cast<std::uintptr_t>(frame) & (alignof(FrameRecord) - 1)) == 0;
}

void walk_frames(void* argument) {
    const Walk& walk = *static_cast<const Walk*>(argument);
    const bool device = textio::is_character_device(walk.stream->handle);
    FrameRecord* current = walk.frame;
    if (current == nullptr) return;
    int count = 0;
    for (;;) {
        if (!plausible(current)) return;
        const std::uintptr_t ret = current->return_address;
        FrameRecord* next = current->caller_frame;
        if (ret == 0) return;
        textio::write_text(*walk.stream, backtrace_line(ret), 0);
        textio::write_line_end(*walk.stream);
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

void dump_frames(textio::TextStream& stream, FrameRecord* frame) {
    Walk walk = {&stream, frame};
    // A fault while a damaged frame is read ends the walk only; the lines
    // already written stay.
    run_guarded(walk_frames, &walk);
}

void write_error_report() {
    textio::TextStream& out = textio::std_out;
    textio::write_text(out, "Runtime error ", 0);
    textio::write_unsigned(out, error_number, 0);
    textio::write_text(out, " at $", 0);
    textio::write_text(out, hex_text(static_cast<std::uint32_t>(error_address), 8), 0);
    textio::write_line_end(out);
    textio::write_text(out, backtrace_line(error_address), 0);
    textio::write_line_end(out);
    dump_frames(out, error_frame);
    textio::write_text(out, "", 0);
    textio::write_line_end(out);
}

}  // namespace errors
