/* Added to the linker's own layout of a program, not a replacement for
   it.

   A run's first touch of each page it reads costs it even when the page is
   already mapped. So the routines marked hot, those on every run's path,
   lie together just before the constants (with lld, also right after the
   headers): the code and the few constants that every run reads share a
   handful of pages.

   The first page fault of a run maps every cached page of its segment
   within the 64 KiB block around it, and each page mapped costs again when
   the process ends. So what no ordinary run reads (the formatter's large
   tables and, with lld, the unwind tables and the code after them) starts
   a segment of its own at the next block, which AT gives it. With it the
   first fault maps 4 pages instead of 14, which shortens a whole run by
   about 2% on a virtual machine; the segment costs a mapping at exec but
   is never touched. */
SECTIONS
{
  .text.hot : { *(.text.hot .text.hot.*) }
}
INSERT BEFORE .rodata;

SECTIONS
{
  .rodata.rarely_read ALIGN(CONSTANT(MAXPAGESIZE)) : AT(ADDR(.rodata.rarely_read))
  {
    *(.rodata.rarely_read)
  }
}
INSERT BEFORE .eh_frame_hdr;

/* The program stack's area opens the zero-filled data, on the segment's
   64 KiB boundary: below its signal stack lies nothing writable
   (process_linux.cpp). */
SECTIONS
{
  .bss.program_stack (NOLOAD) : { *(.bss.program_stack) }
}
INSERT BEFORE .bss;
