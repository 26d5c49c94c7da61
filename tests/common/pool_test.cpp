#include "common/pool.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct record {
  std::string name;
  std::int64_t value = 0;
  static int alive;
  record(std::string n, std::int64_t v) : name(std::move(n)), value(v) { ++alive; }
  record(const record&) = delete;
  ~record() { --alive; }
};
int record::alive = 0;

std::shared_ptr<record> make(std::string n, std::int64_t v) {
  return std::allocate_shared<record>(Pool::allocator<record>{}, std::move(n), v);
}

}  // namespace

// Records made in their slots live and die as with make_shared, weak
// references included, many at once and freed in any order; a slot freed is
// taken again (outside AddressSanitizer, which hands out fresh memory).
TEST(Pool, SharedRecordsInSlots) {
  {
    std::vector<std::shared_ptr<record>> many;
    for (int i = 0; i < 5000; ++i) many.push_back(make("r" + std::to_string(i), i));
    EXPECT_EQ(record::alive, 5000);
    for (int i = 0; i < 5000; i += 2) many[static_cast<std::size_t>(i)].reset();
    EXPECT_EQ(record::alive, 2500);
    for (int i = 0; i < 5000; i += 2) many[static_cast<std::size_t>(i)] = make("again", -i);
    for (int i = 0; i < 5000; ++i)
      EXPECT_EQ(many[static_cast<std::size_t>(i)]->value, i % 2 == 0 ? -i : i) << i;
    EXPECT_EQ(many[4999]->name, "r4999");
  }
  EXPECT_EQ(record::alive, 0);

  std::weak_ptr<record> w;
  {
    auto p = make("w", 1);
    w = p;
    EXPECT_EQ(w.lock()->name, "w");
  }
  EXPECT_TRUE(w.expired());
  EXPECT_EQ(record::alive, 0);
  w.reset();

#if !defined(__SANITIZE_ADDRESS__)
  using slots = Pool::slots<48, 8>;
  void* a = slots::allocate();
  slots::release(a);
  void* b = slots::allocate();
  EXPECT_EQ(b, a);
  slots::release(b);
#endif

  // Arrays are not slots.
  Pool::allocator<std::int64_t> alloc;
  std::int64_t* arr = alloc.allocate(100);
  for (int i = 0; i < 100; ++i) arr[i] = i;
  EXPECT_EQ(arr[99], 99);
  alloc.deallocate(arr, 100);
}

// Enough slots of one size to fill blocks up to huge-page ones: every slot
// is its own, aligned, and keeps what is written into it.
TEST(Pool, ManySlotsFillGrowingBlocks) {
  using slots = Pool::slots<64, 16>;
  std::vector<std::uint64_t*> taken;
  for (std::uint64_t i = 0; i < 120000; ++i) {
    auto* p = static_cast<std::uint64_t*>(slots::allocate());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    p[0] = i;
    p[7] = ~i;
    taken.push_back(p);
  }
  for (std::uint64_t i = 0; i < taken.size(); ++i) {
    ASSERT_EQ(taken[i][0], i);
    ASSERT_EQ(taken[i][7], ~i);
  }
  for (std::uint64_t* p : taken) slots::release(p);
}
