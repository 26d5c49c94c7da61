#include "common/memory.hpp"

#include "common/pool.hpp"

#include <cstdlib>  // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Memory {

void tune_allocator() {
#if defined(__GLIBC__)
  // Blocks below 32 MiB (the largest threshold the library takes) come from
  // the heap. Setting the threshold also stops the library from raising it
  // on its own as mapped blocks are freed, which made the place of a large
  // vector depend on what had been freed before.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  // Free memory at the top of the heap goes back to the system only beyond
  // 1 GiB, and the heap grows by 64 MiB beyond each request: pages not yet
  // touched cost no memory.
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}

}  // namespace Memory

namespace Pool {

void advise_huge(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace Pool
