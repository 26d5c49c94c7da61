// Checks of permission bits, which do not bind the superuser: the checked
// body runs in a child process as an ordinary user. Under root (CI runs the
// tests as root) the child becomes the unprivileged user "nobody", with no
// supplementary group left, in a scratch directory that user can reach
// even when the checkout sits in a private directory (a clone in root's
// home or in a directory made by mktemp -d). A test skips, with the reason,
// only when no such user or directory can be had.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "support/child_process.hpp"

namespace Test_support {

// The user a root process becomes: nobody, or 65534 when it has no entry.
struct unprivileged_user {
  uid_t uid;
  gid_t gid;
};
inline unprivileged_user unprivileged() {
  if (const passwd* p = ::getpwnam("nobody")) return {p->pw_uid, p->pw_gid};
  return {65534, 65534};
}

inline bool running_as_root() { return ::geteuid() == 0; }

// The exit status of the child that could not become the unprivileged
// user (one whose body threw ends with `body_threw`).
inline constexpr int cannot_drop_privileges = 120;

// Runs `body` in a child process, as the unprivileged user when this
// process runs as root, as the current (already ordinary) user otherwise;
// the body's exit status, or -1 when the child did not exit normally or
// had not ended within `long_run`.
inline int in_unprivileged_child(const std::function<int()>& body) {
  return exit_status(in_child([&body] {
    if (running_as_root()) {
      const unprivileged_user u = unprivileged();
      if (::setgroups(0, nullptr) != 0 || ::setgid(u.gid) != 0 || ::setuid(u.uid) != 0 || ::geteuid() == 0)
        return cannot_drop_privileges;
    }
    return body();
  }));
}

// Hands a file or directory made by the test to the user the child runs
// as, so that only its permission bits stand in that user's way.
inline void give_to_unprivileged(const std::filesystem::path& p) {
  if (!running_as_root()) return;
  const unprivileged_user u = unprivileged();
  if (::chown(p.c_str(), u.uid, u.gid) != 0) throw std::system_error(errno, std::generic_category(), p.string());
}

// A scratch directory for a check run by `in_unprivileged_child`, emptied
// first and removed with everything in it at the end of the scope: the
// preferred path when the unprivileged user can reach it, else a private
// directory made in the system's temporary directory. `reason()` is not
// empty when neither can be reached (the test then skips with it).
class unprivileged_scratch {
 public:
  explicit unprivileged_scratch(const std::filesystem::path& preferred) {
    namespace fs = std::filesystem;
    fs::remove_all(preferred);
    fs::create_directories(preferred);
    path_ = preferred;
    if (reachable() || !reason_.empty()) return;
    fs::remove_all(preferred);
    std::string tmpl = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      reason_ = "cannot make a scratch directory in " + fs::temp_directory_path().string();
      path_.clear();
      return;
    }
    path_ = tmpl;
    ::chmod(path_.c_str(), 0755);
    if (!reachable())
      reason_ = "the unprivileged user can reach neither " + preferred.string() + " nor " + path_.string();
  }
  unprivileged_scratch(const unprivileged_scratch&) = delete;
  unprivileged_scratch& operator=(const unprivileged_scratch&) = delete;
  ~unprivileged_scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  // Why the check cannot run here, or "".
  const std::string& reason() const { return reason_; }

 private:
  // Whether the unprivileged user can search the directory (every
  // directory on its path included); also false when root cannot become
  // that user, with the reason.
  bool reachable() {
    const int status = in_unprivileged_child([this] { return ::access(path_.c_str(), X_OK) == 0 ? 0 : 1; });
    if (status == cannot_drop_privileges) reason_ = "cannot drop root privileges here";
    return status == 0;
  }

  std::filesystem::path path_;
  std::string reason_;
};

}  // namespace Test_support
