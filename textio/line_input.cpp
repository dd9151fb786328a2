// Line input: consuming the rest of the current input line.
#include "textio/text_stream.h"

namespace textio {
namespace {

constexpr char cr = 13;
constexpr char lf = 10;
// Byte 26 at the reading position ends the line without being consumed.
constexpr bool eof_char_stops_input = true;

bool may_read(const TextStream& stream) {
    if (io_result != 0) return false;
    if (stream.mode == mode_input) return true;
    io_result = stream.mode == mode_output ? io_not_open_for_input : io_not_open;
    return false;
}

// Refills the buffer when it is used up; false at the end of the input.
bool have_byte(TextStream& stream) {
    if (stream.buffer_pos < stream.buffer_end) return true;
    stream.in_out_op(stream);
    return stream.buffer_pos < stream.buffer_end;
}

bool at_eof_char(const TextStream& stream) {
    return eof_char_stops_input && stream.buffer[stream.buffer_pos] == eof_char;
}

}  // namespace

namespace internal {

[[gnu::hot]] void fill_buffer(TextStream& stream) {
    stream.buffer_end = static_cast<std::int32_t>(
        os_read(stream.handle, stream.buffer, static_cast<std::uint32_t>(stream.buffer_size)));
    stream.buffer_pos = 0;
}

}  // namespace internal

// A line ends at LF, at CR, or at CR LF taken as one. A CR that is the last
// byte delivered makes this read again, so that an LF arriving next is
// consumed with it; an LF needs no look-ahead.
[[gnu::hot]] void read_line_end(TextStream& stream) {
    if (!may_read(stream)) return;
    if (!have_byte(stream)) return;
    if (at_eof_char(stream)) return;
    for (;;) {
        const char c = stream.buffer[stream.buffer_pos];
        stream.buffer_pos += 1;
        if (c == lf) return;
        if (!have_byte(stream)) return;
        if (at_eof_char(stream)) return;
        if (c == cr) {
            if (stream.buffer[stream.buffer_pos] == lf) stream.buffer_pos += 1;
            return;
        }
    }
}

}  // namespace textio
