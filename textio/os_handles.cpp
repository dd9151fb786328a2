// The handle primitives of the streams and the translation of Windows error
// codes into I/O results.
#include "platform/services.h"
#include "textio/text_stream.h"

namespace textio {

[[gnu::hot]] bool is_character_device(std::uint32_t handle) {
    return platform::get_file_type(handle) == platform::file_type_char;
}

namespace internal {

// `fault`, the device's own read or write fault, stands for a code that
// would leave no trace in the 16-bit result (0, 65536, 0x20000000): a
// failed transfer is never recorded as none.
void os_error_to_io_result(std::uint32_t code, std::uint32_t fault) {
    if ((code & 0xFFFF) == 0) code = fault;
    std::uint32_t result;
    if (code >= 19 && code <= 31) {
        result = code + 131;
    } else if (code == 32 || code == 145 || code == 183) {
        result = 5;  // sharing violation, directory not empty, already exists
    } else {
        result = code;
    }
    io_result = static_cast<std::uint16_t>(result);
}

[[gnu::hot]] std::uint32_t os_write(std::uint32_t handle, const char* source, std::uint32_t count) {
    std::uint32_t written = 0;
    if (!platform::write_file(handle, source, count, &written)) {
        os_error_to_io_result(platform::get_last_error(), platform::error_write_fault);
        // What the handle took before it failed is not lost; the stream
        // still counts the hand-over as failed because it fell short.
    }
    return written;
}

[[gnu::hot]] std::uint32_t os_read(std::uint32_t handle, char* destination, std::uint32_t count) {
    std::uint32_t read = 0;
    if (!platform::read_file(handle, destination, count, &read)) {
        const std::uint32_t code = platform::get_last_error();
        // A pipe whose writer has gone is the end of the input, not a failure.
        if (code != platform::error_broken_pipe) {
            os_error_to_io_result(code, platform::error_read_fault);
        }
        return 0;
    }
    return read;
}

void os_close(std::uint32_t handle) {
    if (!is_character_device(handle)) platform::close_handle(handle);
}

}  // namespace internal
}  // namespace textio
