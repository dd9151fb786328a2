# Shared by the MinGW toolchain files, which set RT_MINGW_TRIPLE.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${RT_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${RT_MINGW_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${RT_MINGW_TRIPLE})
set(CMAKE_SYSROOT_COMPILE /usr/${RT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${RT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Clang does not find the C++ headers of Debian's MinGW GCC by itself: they
# lie under a folder named for the thread model (12-win32), not a version.
file(GLOB RT_MINGW_GCC_DIRS /usr/lib/gcc/${RT_MINGW_TRIPLE}/*-win32)
list(SORT RT_MINGW_GCC_DIRS ORDER DESCENDING)
list(GET RT_MINGW_GCC_DIRS 0 RT_MINGW_GCC_DIR)
set(CMAKE_CXX_FLAGS_INIT
    "-Wno-unused-command-line-argument -nostdinc++ -isystem ${RT_MINGW_GCC_DIR}/include/c++ -isystem ${RT_MINGW_GCC_DIR}/include/c++/${RT_MINGW_TRIPLE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${RT_MINGW_GCC_DIR}")
