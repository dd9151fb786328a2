// Opening the standard streams and writing to text streams.
#include "textio/text_stream.h"

#include "errors/run_time_error.h"
#include "platform/services.h"

namespace textio {

constinit TextStream input = {};
constinit TextStream output = {};
constinit TextStream err_output = {};
constinit TextStream std_out = {};
constinit TextStream std_err = {};
constinit std::uint16_t io_result = 0;

constinit std::uint32_t standard_input_handle = 0;
constinit std::uint32_t standard_output_handle = 0;
constinit std::uint32_t standard_error_handle = 0;

constinit bool is_console = false;

namespace {

// Chooses the line end of every stream: 0 LF, 1 CR LF, 2 CR.
constexpr int line_break_style = 1;

constexpr LineEnd line_end_for_style(int style) {
    switch (style) {
        case 0: return {1, {'\n', 0, 0}};
        case 2: return {1, {'\r', 0, 0}};
        default: return {2, {'\r', '\n', 0}};
    }
}

// The common rule of the writing operations and of flush_stream: nothing
// while a result is pending, then only an output stream may proceed.
bool may_write(const TextStream& stream) {
    if (io_result != 0) return false;
    if (stream.mode == mode_output) return true;
    io_result = stream.mode == mode_input ? io_not_open_for_output : io_not_open;
    return false;
}

// The memory primitives rather than loops: a loop here becomes a
// vectorised copy of a kilobyte in every routine that inlines it.
void copy_bytes(char* destination, const char* source, std::int32_t count) {
    if (count > 0) __builtin_memcpy(destination, source, static_cast<std::size_t>(count));
}

void fill_bytes(char* destination, char value, std::int32_t count) {
    if (count > 0) __builtin_memset(destination, value, static_cast<std::size_t>(count));
}

}  // namespace

void assign_stream(TextStream& stream, const platform::CountedString& name) {
    fill_bytes(reinterpret_cast<char*>(&stream), 0, sizeof stream);
    stream.handle = no_handle;
    stream.mode = mode_closed;
    stream.buffer_size = stream_buffer_size;
    stream.buffer = stream.builtin_buffer;
    stream.open_op = nullptr;  // opening by name is not part of this system
    stream.line_end = line_end_for_style(line_break_style);
    copy_bytes(stream.name, name.bytes, name.length);
}

void open_standard_stream(TextStream& stream, std::int32_t mode, std::uint32_t handle) {
    open_standard_stream(stream, mode, handle,
                         mode == mode_output && is_character_device(handle));
}

[[gnu::hot]] void open_standard_stream(TextStream& stream, std::int32_t mode,
                                      std::uint32_t handle, bool character_device) {
    assign_stream(stream, platform::CountedString());
    stream.handle = handle;
    stream.mode = mode;
    stream.close_op = internal::release_handle;
    if (mode == mode_input) {
        stream.in_out_op = internal::fill_buffer;
    } else if (mode == mode_output) {
        stream.in_out_op = internal::write_out_buffer;
        // Decided once, here: a console (or any character device) gets each
        // line at its end; files and pipes get it when the buffer fills or
        // the run ends.
        if (character_device) stream.flush_op = internal::write_out_buffer;
    } else {
        errors::error_at_caller(102);
    }
}

[[gnu::hot]] void open_standard_streams() {
    standard_input_handle = platform::get_std_handle(platform::std_input_handle);
    standard_output_handle = platform::get_std_handle(platform::std_output_handle);
    standard_error_handle = platform::get_std_handle(platform::std_error_handle);
    if (!is_console) return;
    // Two streams share each output handle; what the handle is, is asked
    // once.
    const bool output_is_device = is_character_device(standard_output_handle);
    const bool error_is_device = is_character_device(standard_error_handle);
    open_standard_stream(input, mode_input, standard_input_handle, false);
    open_standard_stream(output, mode_output, standard_output_handle, output_is_device);
    open_standard_stream(err_output, mode_output, standard_error_handle, error_is_device);
    open_standard_stream(std_out, mode_output, standard_output_handle, output_is_device);
    open_standard_stream(std_err, mode_output, standard_error_handle, error_is_device);
}

namespace internal {

// Out of line: one copy serves every writer, and the blanks only widths
// need stay out of the code that every run executes.
[[gnu::noinline]] void write_blanks(TextStream& stream, std::int32_t count) {
    std::int32_t room = stream.buffer_size - stream.buffer_pos;
    while (count > room) {
        fill_bytes(stream.buffer + stream.buffer_pos, ' ', room);
        stream.buffer_pos += room;
        count -= room;
        stream.in_out_op(stream);
        room = stream.buffer_size - stream.buffer_pos;
    }
    fill_bytes(stream.buffer + stream.buffer_pos, ' ', count);
    stream.buffer_pos += count;
}

[[gnu::hot, gnu::noinline]]
void write_block(TextStream& stream, const char* bytes, std::int32_t count) {
    std::int32_t room = stream.buffer_size - stream.buffer_pos;
    // A run that exactly fills the buffer stays in it: the hand-over waits
    // for the next byte, a line end on a device, a flush or a close.
    while (count > room) {
        copy_bytes(stream.buffer + stream.buffer_pos, bytes, room);
        stream.buffer_pos += room;
        bytes += room;
        count -= room;
        stream.in_out_op(stream);
        room = stream.buffer_size - stream.buffer_pos;
    }
    copy_bytes(stream.buffer + stream.buffer_pos, bytes, count);
    stream.buffer_pos += count;
}

[[gnu::hot]] void write_out_buffer(TextStream& stream) {
    const auto waiting = static_cast<std::uint32_t>(stream.buffer_pos);
    stream.buffer_pos = 0;
    if (stream.refused) return;  // what follows a refused hand-over is dropped
    const std::uint32_t written = os_write(stream.handle, stream.buffer, waiting);
    // Bytes the handle did not take are dropped, never retried.
    if (written != waiting) {
        io_result = io_write_failed;
        stream.refused = true;
    }
}

void release_handle(TextStream& stream) {
    os_close(stream.handle);
    stream.handle = no_handle;
}

}  // namespace internal

[[gnu::hot]] void write_text(TextStream& stream, const platform::CountedString& text,
                             std::int32_t width) {
    if (!may_write(stream)) return;
    const std::int32_t length = text.length;
    if (length < width) internal::write_blanks(stream, width - length);
    internal::write_block(stream, text.bytes, length);
}

platform::CountedString unsigned_text(std::uint32_t value) {
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    platform::CountedString digits;
    for (int i = 0; i < count; ++i) digits.bytes[i] = reversed[count - 1 - i];
    digits.length = static_cast<std::uint8_t>(count);
    return digits;
}

void write_unsigned(TextStream& stream, std::uint32_t value, std::int32_t width) {
    if (io_result != 0) return;
    write_text(stream, unsigned_text(value), width);
}

[[gnu::hot]] void write_line_end(TextStream& stream) {
    if (!may_write(stream)) return;
    internal::write_block(stream, stream.line_end.bytes, stream.line_end.count);
    if (stream.flush_op != nullptr) stream.flush_op(stream);
}

[[gnu::hot]] void flush_stream(TextStream& stream) {
    if (!may_write(stream)) return;
    stream.in_out_op(stream);
}

void close_stream(TextStream& stream) {
    if (io_result != 0) return;
    if (stream.mode != mode_input && stream.mode != mode_output) {
        io_result = io_not_open;
        return;
    }
    if (stream.mode == mode_output) stream.in_out_op(stream);
    if (stream.handle != standard_input_handle && stream.handle != standard_output_handle &&
        stream.handle != standard_error_handle) {
        stream.close_op(stream);
    }
    // Closed even when the hand-over above failed.
    stream.mode = mode_closed;
    stream.buffer_pos = 0;
    stream.buffer_end = 0;
}

}  // namespace textio
