// The operating-system services that the run-time relies on, offered with
// the meaning that Windows gives them: handles, file types and error codes
// keep Windows' values, so that the layers above read the same on either
// backend: Linux system calls (*_linux.cpp) or the Windows services
// themselves (*_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A descriptor on Linux; on Windows a handle, whose value the system keeps
// within 32 bits.
using Handle = std::uint32_t;

// The selectors that get_std_handle takes.
enum StdHandleId : std::int32_t {
    std_input_handle = -10,
    std_output_handle = -11,
    std_error_handle = -12,
};

enum FileType : std::uint32_t {
    file_type_unknown = 0,  // includes a missing or invalid handle
    file_type_disk = 1,
    file_type_char = 2,  // a console, a terminal, /dev/null, /dev/full
    file_type_pipe = 3,  // pipes and sockets
};

// Windows error numbers that this backend produces.
enum ErrorCode : std::uint32_t {
    error_success = 0,
    error_file_not_found = 2,
    error_path_not_found = 3,
    error_too_many_open_files = 4,
    error_access_denied = 5,
    error_invalid_handle = 6,
    error_not_enough_memory = 8,
    error_not_same_device = 17,
    error_write_protect = 19,
    error_write_fault = 29,
    error_read_fault = 30,
    error_gen_failure = 31,
    error_not_supported = 50,
    error_netname_deleted = 64,
    error_invalid_parameter = 87,
    error_broken_pipe = 109,
    error_disk_full = 112,
    error_dir_not_empty = 145,
    error_busy = 170,
    error_already_exists = 183,
    error_filename_exced_range = 206,
    error_file_too_large = 223,
    error_no_data = 232,
    error_more_data = 234,
    error_noaccess = 998,
    error_io_device = 1117,
    error_disk_quota_exceeded = 1295,
    error_cant_resolve_filename = 1921,
};

// The handle of a standard stream. It is not tested: a closed descriptor
// comes back as it is and fails on its first use, as a missing handle does.
Handle get_std_handle(std::int32_t which);

// What kind of object a handle refers to. A failed query is
// file_type_unknown and sets the last error.
FileType get_file_type(Handle handle);

// Synchronous, whole writes: the call returns when every byte is taken or
// the handle refuses more. `*written` is the count actually taken. A count of
// zero is still passed to the system. False on failure, with the last error.
bool write_file(Handle handle, const void* source, std::uint32_t count, std::uint32_t* written);

// One synchronous read of up to `count` bytes; `*read` of zero is the end
// of the input. False on failure, with the last error.
bool read_file(Handle handle, void* destination, std::uint32_t count, std::uint32_t* read);

bool close_handle(Handle handle);

// The error code of the last service of this thread that failed.
std::uint32_t get_last_error();
void set_last_error(std::uint32_t code);

// The Windows error number for a Linux errno value (positive). Linux only.
std::uint32_t error_code_from_errno(int error_number);

// Copies `count` bytes of this process's memory at `address`; false when
// any of them cannot be read. Never faults.
bool read_process_memory(std::uintptr_t address, void* destination, std::size_t count);

// Makes the process behave as a Windows console process before anything
// else runs: a write to a pipe whose reader has gone, or past the file-size
// limit, fails instead of killing the process, and an exception left to
// the system ends it without waiting for anyone's answer.
// `entry_frame` is the frame address of the process's entry routine; on
// Linux the arguments lie just above it (see get_arguments).
void begin_process(const void* entry_frame);

[[noreturn]] void exit_process(std::uint32_t code);

// The program's own stack: `length` usable bytes below `top`, an
// inaccessible reserve below them that opens after a stack overflow so that
// the error path still has room, and a guard that never opens below that.
// On Linux it lies in the image's zero-filled data, which has room for
// 256 KiB (a longer one is refused), and the fault handlers' own stack
// lies above `top`.
// On Windows it is the thread's own stack, below the caller's frame, with
// the system's stack guarantee as the reserve.
// On both, a stack whose fault path the system refused (the signal stack,
// the stack guarantee, the vectored handler that takes the faults to the
// filter) counts as refused: a fault could not be reported on it.
struct ProgramStack {
    std::uintptr_t bottom;  // lowest usable address; 0 when none could be made
    std::uintptr_t top;     // one past the highest usable address, 16-aligned
};
ProgramStack map_program_stack(std::size_t length);

// Makes sure that `bytes` of stack are left below the stack pointer, so
// that work which must not be cut in the middle starts only with the stack
// it needs: should they not be left, the stack overflow is raised here. On
// Windows only until the first stack overflow: after it the system keeps
// no guard page, and a touch past its stack guarantee ends the process.
void probe_stack(std::size_t bytes);

// The process's arguments after the program's name, each followed by a
// zero byte; `*length` bytes, at most `capacity`. Only test tools read them:
// the program proper ignores its arguments.
bool get_arguments(char* destination, std::size_t capacity, std::size_t* length);

// Test support: two adjacent pages, the first readable and writable, the
// second inaccessible (or, with `unmap_second`, not mapped at all). Returns
// the first page's address, or 0. Only the run-time probe uses it, to lay a
// damaged frame chain.
std::uintptr_t map_page_before_hole(bool unmap_second);

}  // namespace platform
