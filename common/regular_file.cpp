#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Regular_file {

namespace {

[[noreturn]] void sys_error(const std::string& path, int err) { throw Sys_error(path + ": " + std::strerror(err)); }

// Closes the descriptor when it goes.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The content of the open regular file of the given size. The text is read
// straight into its string, sized at once from the file's size (one byte
// more, so that the read that meets the end needs no room). A file that
// grows meanwhile, or one that shows no size (those of /proc), doubles the
// room as needed.
std::string read_all(const std::string& path, int fd, off_t size) {
  std::size_t room = 65536;
  if (size > 0) room = static_cast<std::size_t>(size) + 1;
  std::string content(room, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(2 * content.size());
    const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      sys_error(path, errno);
    }
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  return content;
}

// The content of the file, or none when it does not exist and `absent_ok`.
std::optional<std::string> read_checked(const std::string& path, bool absent_ok) {
  // O_NONBLOCK: the open of a FIFO without a writer returns at once instead
  // of waiting for one; O_NOCTTY: a terminal never becomes ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (absent_ok && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    sys_error(path, errno);
  }
  const descriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) sys_error(path, errno);
  if (!S_ISREG(st.st_mode)) throw refusal(path);
  return read_all(path, fd, st.st_size);
}

}  // namespace

Sys_error refusal(const std::string& path) { return Sys_error(path + ": not a regular file"); }

std::string read(const std::string& path) { return *read_checked(path, false); }

std::optional<std::string> read_if_exists(const std::string& path) { return read_checked(path, true); }

}  // namespace Regular_file
