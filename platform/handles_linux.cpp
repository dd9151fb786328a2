// Standard handles and file types on Linux: a handle is a descriptor.
#include <sys/stat.h>

#include "platform/services.h"
#include "platform/syscall_linux_x86_64.h"

namespace platform {

[[gnu::hot]] Handle get_std_handle(std::int32_t which) {
    switch (which) {
        case std_input_handle: return 0;
        case std_output_handle: return 1;
        case std_error_handle: return 2;
        default: set_last_error(error_invalid_parameter); return 0xFFFFFFFFu;
    }
}

namespace {

// In static storage rather than on the stack: the kernel's first write to
// a page of the process costs apart from the program's own first touch,
// and the page of the run-time's variables is one that the output's
// hand-over has the kernel read anyway.
constinit struct stat file_status = {};

}  // namespace

[[gnu::hot]] FileType get_file_type(Handle handle) {
    struct stat& st = file_status;
    long ret = sys::call2(sys::nr_fstat, static_cast<long>(handle), reinterpret_cast<long>(&st));
    if (sys::failed(ret)) {
        set_last_error(error_code_from_errno(static_cast<int>(-ret)));
        return file_type_unknown;
    }
    // Any character device counts, not only a terminal: /dev/null and
    // /dev/full get the console's line-at-a-time behaviour, as on Windows.
    if (S_ISCHR(st.st_mode)) return file_type_char;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return file_type_pipe;
    return file_type_disk;
}

}  // namespace platform
