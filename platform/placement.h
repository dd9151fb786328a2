// Where the image keeps what only a run's rare cases read.
#pragma once

// Large read-only data that no ordinary run reads. On Linux the programs'
// linker script fragment (every_run_first_linux.ld) gives it a segment of
// its own after the constants, so that the first page fault of a run maps
// only the pages that every run reads; elsewhere it is ordinary read-only
// data.
#if defined(__linux__) && defined(__ELF__)
#define RT_RARELY_READ __attribute__((section(".rodata.rarely_read")))
#else
#define RT_RARELY_READ
#endif
