// errno values and the Windows error numbers that stand for them.
#include <cerrno>

#include "platform/services.h"

namespace platform {
namespace {

struct ErrnoMapping {
    int error_number;
    std::uint32_t code;
};

// Each errno that a file service can meet, with the Windows error that the
// same condition gives there. Anything else is a general failure.
constexpr ErrnoMapping errno_table[] = {
    {EPERM, error_access_denied},
    {ENOENT, error_file_not_found},
    {EIO, error_io_device},
    {ENXIO, error_file_not_found},
    {EBADF, error_invalid_handle},
    {EAGAIN, error_no_data},
    {ENOMEM, error_not_enough_memory},
    {EACCES, error_access_denied},
    {EFAULT, error_noaccess},
    {EBUSY, error_busy},
    {EEXIST, error_already_exists},
    {EXDEV, error_not_same_device},
    {ENOTDIR, error_path_not_found},
    {EISDIR, error_access_denied},
    {EINVAL, error_invalid_parameter},
    {ENFILE, error_too_many_open_files},
    {EMFILE, error_too_many_open_files},
    {ETXTBSY, error_access_denied},
    {EFBIG, error_file_too_large},
    {ENOSPC, error_disk_full},
    {ESPIPE, error_invalid_parameter},
    {EROFS, error_write_protect},
    {EPIPE, error_broken_pipe},
    {ENAMETOOLONG, error_filename_exced_range},
    {ENOSYS, error_not_supported},
    {ENOTEMPTY, error_dir_not_empty},
    {ELOOP, error_cant_resolve_filename},
    {ECONNRESET, error_netname_deleted},
    {ENOTCONN, error_broken_pipe},
    {EDQUOT, error_disk_quota_exceeded},
};

}  // namespace

std::uint32_t error_code_from_errno(int error_number) {
    for (const ErrnoMapping& m : errno_table) {
        if (m.error_number == error_number) return m.code;
    }
    return error_gen_failure;
}

}  // namespace platform
