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

/* The program stack's area opens the zero-filled data, at the first page
   of its segment: below its signal stack lies nothing writable
   (process_linux.cpp). */
SECTIONS
{
  .bss.program_stack (NOLOAD) : { *(.bss.program_stack) }
}
INSERT BEFORE .bss;

/* The zero-filled data holds every writable byte of the image: no section
   of initialised data comes before it. One would lie just below the
   signal stack, writable, where an error path that outgrew the signal
   stack would write over it instead of faulting; and its file-backed page
   would cost every run a mapping and a copy-on-write fault at exec. A
   variable that needs a value other than zero gets it at start-up, as the
   frame's module table does. */
ASSERT(SIZEOF(.data) + SIZEOF(.data.rel.ro) + SIZEOF(.tdata) + SIZEOF(.init_array) +
       SIZEOF(.fini_array) + SIZEOF(.preinit_array) + SIZEOF(.got) + SIZEOF(.got.plt) == 0,
       "initialised data in the image: a variable whose value is not zero, a constructor or a thread's variable; give it its value at start-up")
