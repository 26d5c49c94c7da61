// The heap's set-up. Its settings are those of the GNU C library's own
// allocator, which AddressSanitizer replaces: this test program is built
// from the unit's source without the sanitizers, in every build.
#include "common/memory.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <gtest/gtest.h>

// After the set-up, a block of some MiB comes from the heap instead of a
// mapping of its own, and freeing it does not give the memory back.
TEST(Memory, LargeBlocksFromTheHeap) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  Memory::tune_allocator();
  const struct mallinfo2 before = mallinfo2();
  void* big = std::malloc(8 * 1024 * 1024);
  ASSERT_NE(big, nullptr);
  const struct mallinfo2 during = mallinfo2();
  EXPECT_EQ(during.hblks, before.hblks);
  std::free(big);
  EXPECT_GE(mallinfo2().arena, during.arena);
#else
  Memory::tune_allocator();  // does nothing here
  GTEST_SKIP() << "the heap's settings are those of the GNU C library";
#endif
}
