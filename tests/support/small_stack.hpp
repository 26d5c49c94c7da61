// Runs a test body on a thread with a small call stack, so that a walk over
// deep input that recursed (one call frame per level) would overflow it and
// crash the test, where the process's main stack, megabytes deep, might
// survive a few thousand levels. A failure (an exception) of the body is
// thrown again in the calling thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace Test_support {

// Room for the non-recursive code of a test (sanitizer frames included),
// far below what thousands of nested calls take.
inline constexpr std::size_t small_stack_bytes = 512 * 1024;

inline void run_on_small_stack(const std::function<void()>& body, std::size_t bytes = small_stack_bytes) {
  struct task {
    const std::function<void()>* body;
    std::exception_ptr failure;
  } t{&body, nullptr};
  auto run = [](void* p) -> void* {
    auto* t = static_cast<task*>(p);
    try {
      (*t->body)();
    } catch (...) {
      t->failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, run, &t);
  pthread_attr_destroy(&attr);
  if (err != 0) throw std::runtime_error(std::string("run_on_small_stack: ") + std::strerror(err));
  pthread_join(thread, nullptr);
  if (t.failure) std::rethrow_exception(t.failure);
}

}  // namespace Test_support
