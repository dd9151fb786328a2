// Standard handles, file types, reading, writing and closing, and the last
// error, on Windows: the system's own services, passed through.
#include "platform/services.h"
#include "platform/windows_api.h"

namespace platform {

using internal::os_handle;

Handle get_std_handle(std::int32_t which) {
    return internal::from_os_handle(GetStdHandle(static_cast<DWORD>(which)));
}

FileType get_file_type(Handle handle) {
    return static_cast<FileType>(GetFileType(os_handle(handle)));
}

std::uint32_t get_last_error() { return GetLastError(); }

void set_last_error(std::uint32_t code) { SetLastError(code); }

bool write_file(Handle handle, const void* source, std::uint32_t count, std::uint32_t* written) {
    const auto* bytes = static_cast<const char*>(source);
    std::uint32_t taken = 0;
    // A zero-byte write still reaches the system, which fails it on an
    // invalid handle.
    do {
        DWORD step = 0;
        if (!WriteFile(os_handle(handle), bytes + taken, count - taken, &step, nullptr)) {
            *written = taken;
            return false;
        }
        if (step == 0 && count != 0) {
            // A handle that takes nothing and reports no error would make
            // this loop spin; count it as full.
            *written = taken;
            SetLastError(error_disk_full);
            return false;
        }
        taken += step;
    } while (taken < count);
    *written = taken;
    return true;
}

bool read_file(Handle handle, void* destination, std::uint32_t count, std::uint32_t* read) {
    DWORD got = 0;
    bool ok = ReadFile(os_handle(handle), destination, count, &got, nullptr) != 0;
    // A message-mode pipe whose message is longer than the buffer answers
    // with the buffer filled and ERROR_MORE_DATA: the bytes did arrive, and
    // the rest of the message follows on the next read.
    if (!ok && got > 0 && GetLastError() == error_more_data) ok = true;
    *read = ok ? got : 0;
    return ok;
}

bool close_handle(Handle handle) { return CloseHandle(os_handle(handle)) != 0; }

}  // namespace platform
