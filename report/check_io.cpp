#include "report/check_io.h"

#include "errors/run_time_error.h"
#include "textio/text_stream.h"

namespace report {

// Never inlined and with a frame of its own, so that the return address and
// the caller's frame are those of the call in the routine that made the
// statement.
[[gnu::hot, gnu::noinline]] void check_io() {
    if (textio::io_result == 0) return;
    const std::int32_t number = textio::io_result;
    textio::io_result = 0;
    errors::run_time_error(number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)),
                           errors::internal::callers_frame());
}

}  // namespace report
