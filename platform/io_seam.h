// The seam between the file services and the kernel. Tests point these at
// fakes to make a read or a write fail with a chosen errno, come back short
// or be interrupted; the run-time never touches them.
#pragma once

#include <cstddef>

namespace platform::internal {

// Each returns what the kernel returns: a count, or -errno. A null entry,
// as the run-time leaves both, is the kernel's own call.
struct IoSyscalls {
    long (*read)(int fd, void* destination, std::size_t count);
    long (*write)(int fd, const void* source, std::size_t count);
};

extern IoSyscalls io_syscalls;

long kernel_read(int fd, void* destination, std::size_t count);
long kernel_write(int fd, const void* source, std::size_t count);

}  // namespace platform::internal
