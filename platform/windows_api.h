// The Windows headers as the Windows backend includes them: the lean set,
// and a handle from this layer's 32-bit form. Windows keeps the values of
// kernel handles within 32 bits, sign-extended on 64-bit systems, so the
// conversion back is exact (INVALID_HANDLE_VALUE included).
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/services.h"

namespace platform::internal {

inline HANDLE os_handle(Handle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

inline Handle from_os_handle(HANDLE handle) {
    return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}

// Whether the vectored handler that brings faults in the run-time's own
// code to the filter is in place (exceptions_windows.cpp).
bool faults_reach_filter();

}  // namespace platform::internal
