// Storage for the many small records of the adequation graph: operation
// records, the nodes of their dependence and neighbour lists, their ports.
//
// A graph of 10^5 operations allocates about a million of them, and the
// heuristic copies and drops records at every trial placement. Records of
// one size are cut from blocks of many records (one heap allocation per
// block, no heap header per record, records built together lie side by
// side) and a released record goes on a free list for that size, to be
// reused by the next one. Blocks are kept for the life of the program, as
// the free lists refill them.
//
// `allocator<T>` hands these out to the standard library
// (`std::allocate_shared<T>(Record_pool::allocator<T>())`): single records
// come from the pools, arrays from the heap. The program is single-threaded.
#pragma once

#include <cstddef>
#include <new>

namespace Record_pool {

// The pool of records of `Size` bytes (a multiple of `Align`).
template <std::size_t Size, std::size_t Align>
struct pool {
  union slot {
    slot* next;
    alignas(Align) unsigned char bytes[Size];
  };
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer every record comes from the heap and goes back
  // to it, so a use after release is caught.
  static void* allocate() { return ::operator new(sizeof(slot), std::align_val_t(alignof(slot))); }
  static void release(void* p) { ::operator delete(p, std::align_val_t(alignof(slot))); }
#else
  static constexpr std::size_t block_bytes = 64 * 1024;
  struct state {
    slot* free = nullptr;  // released records
    slot* next = nullptr;  // the unused part of the current block
    slot* end = nullptr;
  };
  static state& get() {
    static state s;
    return s;
  }
  static void* allocate() {
    state& s = get();
    if (s.free != nullptr) {
      slot* r = s.free;
      s.free = r->next;
      return r;
    }
    if (s.next == s.end) {
      constexpr std::size_t n = block_bytes / sizeof(slot) > 0 ? block_bytes / sizeof(slot) : 1;
      s.next = static_cast<slot*>(::operator new(n * sizeof(slot), std::align_val_t(alignof(slot))));
      s.end = s.next + n;
    }
    return s.next++;
  }
  static void release(void* p) {
    state& s = get();
    slot* r = static_cast<slot*>(p);
    r->next = s.free;
    s.free = r;
  }
#endif
};

// The pool that serves records of type T: sizes are rounded up to 16 bytes,
// so records of close sizes share one pool.
template <class T>
using pool_of = pool<(sizeof(T) + 15) / 16 * 16, (alignof(T) > 16 ? alignof(T) : 16)>;

template <class T>
struct allocator {
  using value_type = T;
  allocator() = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}  // NOLINT: rebinding, as the standard allocators do

  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(pool_of<T>::allocate());
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1)
      pool_of<T>::release(p);
    else
      ::operator delete(p, std::align_val_t(alignof(T)));
  }
  template <class U>
  friend bool operator==(const allocator&, const allocator<U>&) noexcept {
    return true;
  }
};

}  // namespace Record_pool
