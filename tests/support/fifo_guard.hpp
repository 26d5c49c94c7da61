// A FIFO planted for a test at a name the program reads or writes, that
// never leaves the test waiting for ever when the program forgets to refuse
// it. The test holds the FIFO open for reading and writing, so that the
// program's open of it returns at once, either way, as it would if another
// process had it open; what the program writes into it is drained, so that
// a write never fills it. After 20 s the hold ends: a read still waiting for
// data then meets the end of the file. A program that refuses the FIFO, as
// it should, meets none of this.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace Test_support {

class fifo_guard {
 public:
  explicit fifo_guard(const std::string& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
      ADD_FAILURE() << "mkfifo " << path;
      return;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      ADD_FAILURE() << "open " << path;
      return;
    }
    drain_ = std::thread([this] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      char buf[65536];
      while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0)
          while (::read(fd_, buf, sizeof buf) > 0) {
          }
      }
      ::close(fd_);
    });
  }
  fifo_guard(const fifo_guard&) = delete;
  fifo_guard& operator=(const fifo_guard&) = delete;
  ~fifo_guard() {
    stop_ = true;
    if (drain_.joinable()) drain_.join();
  }

  // Whether a FIFO still stands at the name.
  bool still_there() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

}  // namespace Test_support
