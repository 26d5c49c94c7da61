// Storage for the many small records of one size that a large application
// holds (tree nodes, dependence and reference records, the records of the
// adequation graph and their lists): slots cut from blocks of many slots,
// one allocation per block instead of one per record, without a heap header
// per record, and records made one after another lie
// side by side. A freed slot goes on a free list of its size and is reused
// by the next record of that size.
//
// The system is single-threaded: the lists are plain globals. Blocks, like
// freed slots, are kept for the life of the program.
#pragma once

#include <cstddef>
#include <new>

namespace Pool {

// Asks the system to back [p, p + bytes) with huge pages where it can;
// nothing elsewhere.
void advise_huge(void* p, std::size_t bytes);

// The slots of `Size` bytes aligned on `Align`.
template <std::size_t Size, std::size_t Align>
struct slots {
  static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "slots come from operator new");
  union Slot {
    Slot* next;
    alignas(Align) unsigned char bytes[Size];
  };
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer every slot comes from the heap and goes back to
  // it, so a use after release is caught.
  static void* allocate() { return ::operator new(sizeof(Slot)); }
  static void release(void* p) { ::operator delete(p); }
#else
  static void* allocate() {
    Slot*& head = free_list();
    if (head != nullptr) {
      Slot* s = head;
      head = s->next;
      return s;
    }
    block_cursor& c = cursor();
    if (c.next == c.end) {
      // Blocks double from 64 KiB up to a huge page, which a large
      // structure's nodes then fill page after page.
      const std::size_t bytes = c.block_bytes;
      if (c.block_bytes < huge_block_bytes) c.block_bytes *= 2;
      const std::size_t n = bytes / sizeof(Slot) > 0 ? bytes / sizeof(Slot) : 1;
      c.next = static_cast<Slot*>(bytes == huge_block_bytes ? huge_block() : ::operator new(n * sizeof(Slot)));
      c.end = c.next + n;
    }
    return c.next++;
  }
  static void release(void* p) {
    Slot* s = static_cast<Slot*>(p);
    s->next = free_list();
    free_list() = s;
  }

 private:
  static constexpr std::size_t first_block_bytes = 64 * 1024;
  static constexpr std::size_t huge_block_bytes = 2 * 1024 * 1024;
  // A block of a huge page's size on a huge page's boundary, which the
  // system is asked to back with one huge page (one fault instead of 512).
  static void* huge_block() {
    void* p = ::operator new(huge_block_bytes, std::align_val_t{huge_block_bytes});
    advise_huge(p, huge_block_bytes);
    return p;
  }
  static Slot*& free_list() {
    static Slot* head = nullptr;
    return head;
  }
  // The unused part of the current block.
  struct block_cursor {
    Slot* next = nullptr;
    Slot* end = nullptr;
    std::size_t block_bytes = first_block_bytes;  // of the next block
  };
  static block_cursor& cursor() {
    static block_cursor c;
    return c;
  }
#endif
};

// The slots that hold one T.
template <class T>
using slots_of = slots<sizeof(T), alignof(T)>;

// An allocator of single objects from the slots of their size, for
// `std::allocate_shared` (the record and its counts then take one slot).
// Arrays go to the heap.
template <class T>
struct allocator {
  using value_type = T;
  allocator() = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(slots_of<T>::allocate());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      slots_of<T>::release(p);
      return;
    }
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace Pool
