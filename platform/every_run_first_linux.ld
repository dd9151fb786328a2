/* Added to the linker's own layout of a program, not a replacement for
   it: the routines marked hot, those on every run's path, lie together
   just before the constants (with lld, also right after the headers).

   A run's first touch of each page it reads costs it even when the page is
   already mapped. With the hot code ending where the constants begin, the
   code and the few constants that every run reads share a handful of pages,
   instead of the constants' first page being one of its own. */
SECTIONS
{
  .text.hot : { *(.text.hot .text.hot.*) }
}
INSERT BEFORE .rodata;
