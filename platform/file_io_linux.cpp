// Reading, writing and closing handles, and the last error, on Linux.
#include <cerrno>

#include "platform/io_seam.h"
#include "platform/services.h"
#include "platform/syscall_linux_x86_64.h"

namespace platform {
namespace internal {

[[gnu::hot]] long kernel_read(int fd, void* destination, std::size_t count) {
    return sys::call3(sys::nr_read, fd, reinterpret_cast<long>(destination),
                      static_cast<long>(count));
}

[[gnu::hot]] long kernel_write(int fd, const void* source, std::size_t count) {
    return sys::call3(sys::nr_write, fd, reinterpret_cast<long>(source),
                      static_cast<long>(count));
}

// Null until a test points it elsewhere, so that it needs no initialized
// data (see the program stack's area in process_linux.cpp).
constinit IoSyscalls io_syscalls = {};

}  // namespace internal

namespace {

long seam_read(int fd, void* destination, std::size_t count) {
    const auto read = internal::io_syscalls.read;
    return read != nullptr ? read(fd, destination, count)
                           : internal::kernel_read(fd, destination, count);
}

long seam_write(int fd, const void* source, std::size_t count) {
    const auto write = internal::io_syscalls.write;
    return write != nullptr ? write(fd, source, count) : internal::kernel_write(fd, source, count);
}

// A descriptor left non-blocking by whoever started the program (a shared
// terminal, say) answers EAGAIN where a console read or write would wait:
// wait for it here, as the synchronous services promise. Returns 0 when the
// descriptor is ready, or the wait's own failure (a negative errno), which
// the caller reports as the failure of its read or write: retrying a wait
// that cannot be made would spin for ever.
long wait_until_ready(Handle handle, short events) {
    struct PollFd {
        int fd;
        short events;
        short revents;
    } entry = {static_cast<int>(handle), events, 0};
    long ret;
    do {
        ret = sys::call3(sys::nr_poll, reinterpret_cast<long>(&entry), 1, -1);
    } while (ret == -EINTR);
    return sys::failed(ret) ? ret : 0;
}

constexpr short poll_in = 0x001;
constexpr short poll_out = 0x004;

// One thread runs the whole program, so one slot serves as "this thread's".
constinit std::uint32_t last_error = error_success;

bool fail_with_errno(long raw) {
    last_error = error_code_from_errno(static_cast<int>(-raw));
    return false;
}

}  // namespace

std::uint32_t get_last_error() { return last_error; }

void set_last_error(std::uint32_t code) { last_error = code; }

[[gnu::hot]]
bool write_file(Handle handle, const void* source, std::uint32_t count, std::uint32_t* written) {
    const auto* bytes = static_cast<const char*>(source);
    std::uint32_t taken = 0;
    // A zero-byte write still reaches the kernel: on a closed descriptor it
    // fails, as Windows' does on an invalid handle.
    do {
        long ret = seam_write(static_cast<int>(handle), bytes + taken, count - taken);
        if (ret == -EINTR) continue;
        if (ret == -EAGAIN) {
            const long waited = wait_until_ready(handle, poll_out);
            if (waited == 0) continue;
            ret = waited;
        }
        if (sys::failed(ret)) {
            *written = taken;
            return fail_with_errno(ret);
        }
        if (ret == 0 && count != 0) {
            // A handle that takes nothing and reports no error would make
            // this loop spin; count it as full.
            *written = taken;
            last_error = error_disk_full;
            return false;
        }
        taken += static_cast<std::uint32_t>(ret);
    } while (taken < count);
    *written = taken;
    return true;
}

[[gnu::hot]]
bool read_file(Handle handle, void* destination, std::uint32_t count, std::uint32_t* read) {
    long ret;
    for (;;) {
        ret = seam_read(static_cast<int>(handle), destination, count);
        if (ret == -EINTR) continue;
        if (ret != -EAGAIN) break;
        const long waited = wait_until_ready(handle, poll_in);
        if (waited != 0) {
            ret = waited;
            break;
        }
    }
    if (sys::failed(ret)) {
        *read = 0;
        return fail_with_errno(ret);
    }
    *read = static_cast<std::uint32_t>(ret);
    return true;
}

bool close_handle(Handle handle) {
    long ret = sys::call1(sys::nr_close, static_cast<long>(handle));
    // Linux releases the descriptor even when close reports EINTR, so it
    // is never retried.
    if (sys::failed(ret) && ret != -EINTR) return fail_with_errno(ret);
    return true;
}

}  // namespace platform
