// Buffered text streams bound to operating-system handles, the five
// standard streams and the pending I/O result.
//
// No operation here returns a status or ends the program on an I/O failure:
// each records the failure in `io_result`, and every public operation does
// nothing while `io_result` is non-zero. The caller's I/O check decides what
// a failure means.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace textio {

enum StreamMode : std::int32_t {
    mode_closed = 0xD7B0,  // every read, write, flush or close is refused (103)
    mode_input = 0xD7B1,
    mode_output = 0xD7B2,
};

struct TextStream;
using StreamOp = void (*)(TextStream& stream);

inline constexpr std::int32_t stream_buffer_size = 256;
inline constexpr std::uint32_t no_handle = 0xFFFFFFFF;
inline constexpr char eof_char = 26;

struct LineEnd {
    std::uint8_t count;
    char bytes[3];
};

// A plain record of fixed size; a stream carries its buffer inside itself,
// so writing and reading never allocate.
struct TextStream {
    std::uint32_t handle;
    std::int32_t mode;
    std::int32_t buffer_size;
    std::int32_t buffer_pos;  // output: bytes waiting; input: next byte to consume
    std::int32_t buffer_end;  // input: valid bytes; stays 0 in output streams
    char* buffer;             // always this record's own builtin_buffer
    StreamOp open_op;         // opening by name: no stream of this system uses it
    StreamOp in_out_op;       // empties (output) or refills (input) the buffer
    StreamOp flush_op;        // run after each line end; set on character devices only
    StreamOp close_op;
    char name[256];
    LineEnd line_end;
    char builtin_buffer[stream_buffer_size];
    // Set when a hand-over lost bytes. From then on the stream drops what
    // it holds and everything written to it later, so that what reaches
    // the handle stays a prefix of what the program wrote: a later
    // hand-over (once io_result is cleared) would otherwise follow the gap
    // with a piece from further on.
    bool refused;
};

// I/O result codes that the streams themselves produce.
enum IoResult : std::uint16_t {
    io_write_failed = 101,  // a hand-over of waiting bytes took fewer than all of them
    io_not_open = 103,
    io_not_open_for_input = 104,
    io_not_open_for_output = 105,
};

// The standard streams and the pending I/O result belong to the running
// thread. The system runs one thread, so one set in static storage serves.
extern TextStream input;
extern TextStream output;
extern TextStream err_output;
extern TextStream std_out;
extern TextStream std_err;
extern std::uint16_t io_result;

extern std::uint32_t standard_input_handle;
extern std::uint32_t standard_output_handle;
extern std::uint32_t standard_error_handle;

// Whether this is a console program; set by the process entry before the
// streams open. Always true in this system.
extern bool is_console;

void open_standard_streams();
void assign_stream(TextStream& stream, const platform::CountedString& name);
void open_standard_stream(TextStream& stream, std::int32_t mode, std::uint32_t handle);
// The same, with what the handle is already known: whether it is a
// character device, and so is handed each line at its end.
void open_standard_stream(TextStream& stream, std::int32_t mode, std::uint32_t handle,
                          bool character_device);

// The decimal digits of `value`: no sign, no leading zeros, "0" for zero.
platform::CountedString unsigned_text(std::uint32_t value);

void write_text(TextStream& stream, const platform::CountedString& text, std::int32_t width);
void write_unsigned(TextStream& stream, std::uint32_t value, std::int32_t width);
void write_line_end(TextStream& stream);
void read_line_end(TextStream& stream);
void flush_stream(TextStream& stream);
void close_stream(TextStream& stream);

bool is_character_device(std::uint32_t handle);

namespace internal {

void write_blanks(TextStream& stream, std::int32_t count);
void write_block(TextStream& stream, const char* bytes, std::int32_t count);

void write_out_buffer(TextStream& stream);
void fill_buffer(TextStream& stream);
void release_handle(TextStream& stream);

std::uint32_t os_read(std::uint32_t handle, char* destination, std::uint32_t count);
std::uint32_t os_write(std::uint32_t handle, const char* source, std::uint32_t count);
void os_close(std::uint32_t handle);
void os_error_to_io_result(std::uint32_t code, std::uint32_t fault);

}  // namespace internal
}  // namespace textio
