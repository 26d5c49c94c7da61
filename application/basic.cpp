#include "application/basic.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/regular_file.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"

extern char** environ;

namespace Basic {

const std::string& product_name() {
  static const std::string name = "Corvane";
  return name;
}

const std::string& version_text() {
  static const std::string text = Version::version;
  return text;
}

std::int64_t revision() { return Version::revision; }

const std::string& banner() {
  static const std::string text = Printf::sprintf("%s - %s (rev %d)", product_name(), version_text(), revision());
  return text;
}

const std::string& credits() {
  static const std::string text = "Written and maintained by the Corvane developers.";
  return text;
}

const std::string& about() {
  static const std::string text = [] {
    const std::string dashes(50, '-');
    return "\n" + dashes + "\n" + banner() + "\n" + credits() + "\n" + dashes + "\n";
  }();
  return text;
}

const std::string& notice() {
  // No m4 special character (parentheses, commas, quotes, "#", "$"): the
  // notice is written into the arguments of the generated macro calls.
  static const std::string text = "Copyright the Corvane developers";
  return text;
}

const std::string& web_page() {
  static const std::string text = "https://corvane.example.org/";
  return text;
}

const std::string& group_name() {
  static const std::string text = "The Corvane project";
  return text;
}

const std::string& group_web_page() {
  static const std::string text = "https://corvane.example.org/project/";
  return text;
}

const std::string& maker_name() {
  static const std::string text = "The Corvane developers";
  return text;
}

const std::string& maker_web_page() {
  static const std::string text = "https://corvane.example.org/developers/";
  return text;
}

const std::string& inventor_heading() {
  static const std::string text = I18n::transl("Inventor") + I18n::transl(":");
  return text;
}

const std::string& inventor_email() {
  static const std::string text = "design@corvane.example.org";
  return text;
}

const std::string& contributors() {
  static const std::string text =
      "The algorithm and architecture editors' authors\n"
      "The adequation heuristic's authors\n"
      "The code generator's authors";
  return text;
}

std::string corvane_timestamp() {
  return product_name() + "-" + version_text() + " " + notice() + ", " + Utils::timestamp();
}

// ---------------------------------------------------------------------------
// Printers

std::string string_of_code_phase(Types::code_generation_phase p) {
  switch (p) {
    case Types::code_generation_phase::Init: return "init";
    case Types::code_generation_phase::Trans: return "trans";
    case Types::code_generation_phase::Loop: return "loop";
    case Types::code_generation_phase::End: return "end";
  }
  return "";
}

std::string string_of_ref_type(const std::string& library, const std::string& name) {
  return library.empty() ? name : library + "/" + name;
}

std::string string_of_argsnames(const std::vector<std::string>& names, const std::string& separator) {
  if (names.empty()) return "";
  std::string out = "<";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
  return out + ">";
}

std::string string_of_argsvalues(const std::vector<Symbolic::expression>& values) {
  if (values.empty()) return "";
  std::string out = "<";
  out += Symbolic::string_of_expression_list(values);
  return out + ">";
}

std::string string_of_dimension(const Symbolic::expression& e) {
  std::string out = "[";
  out += Symbolic::string_of_expression(e);
  return out + "]";
}

std::string string_of_attachtype(Types::attachtype t) {
  switch (t) {
    case Types::attachtype::All: return "All";
    case Types::attachtype::Reference: return I18n::transl("Reference");
    case Types::attachtype::CondI: return "CondI";
    case Types::attachtype::CondO: return "CondO";
    case Types::attachtype::Explode: return "Explode";
    case Types::attachtype::Implode: return "Implode";
  }
  return "";
}

// ---------------------------------------------------------------------------
// Files

namespace {

[[noreturn]] void sys_error(const std::string& path, int err) {
  throw Sys_error(path + ": " + std::strerror(err));
}

// Refuses a FIFO, a device or a directory standing at the name; a symbolic
// link is not looked through.
void refuse_special_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw Regular_file::refusal(path);
}

// False, for a file that `file_create` found at the name and left as it is;
// a FIFO, a device or a directory there is refused instead, and so is a
// symbolic link that leads to one: the kept file is read as a regular file
// afterwards (a FIFO would keep its reader waiting, a device never ends). A
// link to a regular file, or one that leads nowhere, is kept.
bool kept(const std::string& path) {
  refuse_special_file(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw Regular_file::refusal(path);
  return false;
}

// Writes the whole buffer, through interruptions and partial writes; the
// error number on failure, 0 on success.
int write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The mode a newly created file gets: 0666 less the process's umask.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary files being written, so that an interruption removes them.
// The signal handler reads the slots: each holds a name that stays alive
// until its slot is emptied, or null.
constexpr std::size_t temporary_slots = 16;
std::atomic<const char*> temporaries[temporary_slots];

// The helper program that `exec` runs and that an interruption ends with
// us (`child_policy::ended`), the leader of a process group of its own; 0
// when none runs. The program runs one at a time.
std::atomic<pid_t> running_helper{0};

// The signals that end a save before it renames its temporary: the
// interrupt and quit keys of a terminal, a request to end, and the hang-up
// of the terminal or session the program runs in.
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Blocks the interrupting signals for its lifetime, so that a temporary is
// made and recorded, or forgotten and removed, as one step.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : interrupting_signals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~signals_held() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t old_;
};

void remove_temporaries_and_end(int sig) {
  // The helper goes first, with whatever it started, and is waited for: one
  // still running could make a file again at a name removed below.
  if (const pid_t helper = running_helper.load(); helper > 0) {
    ::kill(-helper, SIGKILL);
    while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (auto& slot : temporaries)
    if (const char* name = slot.load()) ::unlink(name);
  // Ended by the signal, as without the handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Records the name for removal on an interruption, in the first free slot:
// the slot, or `temporary_slots` when all are taken (the name is then left
// to its owner alone). The name must stay alive until `forget_temporary`.
// Called with the interrupting signals held.
std::size_t record_temporary(const char* name) {
  for (std::size_t i = 0; i < temporary_slots; ++i) {
    const char* none = nullptr;
    if (temporaries[i].compare_exchange_strong(none, name)) return i;
  }
  return temporary_slots;
}

// Empties the slot, which `record_temporary` gave.
void forget_temporary(std::size_t& slot) {
  if (slot < temporary_slots) temporaries[slot].store(nullptr);
  slot = temporary_slots;
}

// A new temporary file in the directory of `target`, open for writing, and
// recorded for removal on an interruption until it is renamed or removed
// (`forget`): (that directory, the temporary's name, its descriptor).
// Failures name `path`.
struct temporary {
  std::string dir;
  std::unique_ptr<std::string> name;  // stays put while recorded
  int fd;
  std::size_t slot = temporary_slots;

  temporary(std::string d, std::unique_ptr<std::string> n, int f) : dir(std::move(d)), name(std::move(n)), fd(f) {}
  temporary(temporary&& o) noexcept : dir(std::move(o.dir)), name(std::move(o.name)), fd(o.fd), slot(o.slot) {
    o.slot = temporary_slots;
  }
  temporary& operator=(temporary&&) = delete;
  // Its name goes with it: it is no longer recorded.
  ~temporary() { forget(); }

  const std::string& path() const { return *name; }
  // Renames the temporary over `target`: 0, or the error number.
  int rename_to(const std::string& target) {
    const signals_held held;
    const int err = ::rename(name->c_str(), target.c_str()) == 0 ? 0 : errno;
    if (err == 0) forget();
    return err;
  }
  // Removes the temporary.
  void remove() {
    const signals_held held;
    ::unlink(name->c_str());
    forget();
  }
  void forget() { forget_temporary(slot); }
};
temporary temporary_beside(const std::string& target, const std::string& path) {
  const std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary name keeps at most the first 64 bytes of the file's name,
  // so that a name near the file-system limit still leaves room for ours.
  auto tmp = std::make_unique<std::string>((dir == "/" ? "" : dir) + "/." + base.substr(0, 64) + ".XXXXXX");
  const signals_held held;
  const int fd = ::mkostemp(tmp->data(), O_CLOEXEC);
  if (fd < 0) sys_error(path, errno);
  temporary t{std::move(dir), std::move(tmp), fd};
  t.slot = record_temporary(t.name->c_str());
  return t;
}

}  // namespace

void check_write_permission(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) {
    if (errno == ENOENT) return;
    sys_error(path, errno);
  }
  // A FIFO, a device or a directory at the name is refused before anything
  // is written; a symbolic link is left to the write, which replaces it or
  // follows it to a file it checks in turn.
  refuse_special_file(path);
  if (::access(path.c_str(), W_OK) == 0) return;
  if (errno == EACCES || errno == EPERM)
    throw Failure("You don't have permission to write the " + path + " file. Please change file permissions or " +
                  "save the file with another name using Save as.");
  sys_error(path, errno);
}

namespace {

// What a save finds at the name it writes: the file it replaces (the one a
// followed link names, else the name itself), that file's status when there
// is one to keep the mode and owner of, and the mode the new file gets.
struct save_target {
  std::string path;
  struct stat st {};
  bool exists = false;
  mode_t mode = 0;
};

// The target of a save at `path`; a file that the save may not replace is
// refused here, before anything is written. Failures name `path`.
save_target examine_target(const std::string& path, link_policy links) {
  // The file to replace: the one a symbolic link names only when the link
  // may be followed; otherwise the link itself, by the new file.
  save_target t{path};
  struct stat& st = t.st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && links == link_policy::follow_own &&
      st.st_uid == ::geteuid()) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      t.path = resolved;
      std::free(resolved);
    }
  }
  // A link that is not followed is not looked through either: it is
  // replaced by a new file of the default mode.
  const int found = t.path == path ? ::lstat(t.path.c_str(), &st) : ::stat(t.path.c_str(), &st);
  if (found == 0 && S_ISLNK(st.st_mode)) {
    t.mode = default_file_mode();
  } else if (found == 0) {
    // A FIFO, a device or a directory is never written: opening a FIFO
    // waits for a reader, and what goes to a device is not saved.
    if (!S_ISREG(st.st_mode)) throw Regular_file::refusal(path);
    t.exists = true;
    t.mode = st.st_mode & 07777;
    if (::access(t.path.c_str(), W_OK) != 0) sys_error(path, errno);
  } else if (errno == ENOENT) {
    t.mode = default_file_mode();
  } else {
    sys_error(path, errno);
  }
  return t;
}

}  // namespace

void check_file_write(const std::string& path, link_policy links) { examine_target(path, links); }

void file_write(const std::string& path, std::string_view text, link_policy links) {
  const save_target target = examine_target(path, links);
  temporary tmp = temporary_beside(target.path, path);
  int err = write_all(tmp.fd, text);
  if (err == 0 && ::fchmod(tmp.fd, target.mode) != 0) err = errno;
  if (err == 0 && target.exists && (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid())) {
    // Keep the owner when we may (a privileged user saving someone's file);
    // an ordinary user cannot give a file away, and that is no failure.
    if (::fchown(tmp.fd, target.st.st_uid, target.st.st_gid) != 0) {
    }
  }
  if (err == 0 && ::fsync(tmp.fd) != 0) err = errno;
  if (::close(tmp.fd) != 0 && err == 0) err = errno;
  // rename replaces the last component itself: a link put there meanwhile
  // is replaced, never written through.
  if (err == 0) err = tmp.rename_to(target.path);
  if (err != 0) {
    tmp.remove();
    sys_error(path, err);
  }
  // Make the rename itself durable; a failure here loses nothing.
  const int dfd = ::open(tmp.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool file_create(const std::string& path, std::string_view text) {
  temporary tmp = temporary_beside(path, path);
  int err = write_all(tmp.fd, text);
  if (err == 0 && ::fchmod(tmp.fd, default_file_mode()) != 0) err = errno;
  if (err == 0 && ::fsync(tmp.fd) != 0) err = errno;
  if (::close(tmp.fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    tmp.remove();
    sys_error(path, err);
  }
  // A hard link is made only when no file (nor link) holds the name: the
  // test and the creation are one step, and the whole text appears at once.
  if (::link(tmp.path().c_str(), path.c_str()) == 0) {
    tmp.remove();
    return true;
  }
  err = errno;
  tmp.remove();
  if (err == EEXIST) return kept(path);
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV) sys_error(path, err);
  // A file system without hard links: an exclusive creation, written in
  // place.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, default_file_mode());
  if (out < 0) {
    if (errno == EEXIST) return kept(path);
    sys_error(path, errno);
  }
  err = write_all(out, text);
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) sys_error(path, err);
  return true;
}

temporary_file::temporary_file(const std::string& prefix, const std::string& suffix, std::string_view text) {
  std::string name = prefix + "XXXXXX" + suffix;
  int fd = -1;
  {
    const signals_held held;
    fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) sys_error(prefix + "XXXXXX" + suffix, errno);
    path_ = std::move(name);
    slot_ = record_temporary(path_.c_str());
  }
  int err = write_all(fd, text);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    remove();
    sys_error(path_, err);
  }
}

temporary_file::~temporary_file() { remove(); }

void temporary_file::remove() {
  const signals_held held;
  ::unlink(path_.c_str());
  forget_temporary(slot_);
}

void remove_temporaries_on_signals() {
  for (const int sig : interrupting_signals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // an ignored one stays so
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int other : interrupting_signals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Commands

std::string string_of_command(const std::vector<std::string>& argv) {
  std::string out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) out += ' ';
    out += argv[i];
  }
  return out;
}

namespace {

// Starts the program: its process id, or 0 when it could not be started.
// A helper that an interruption ends gets a process group of its own, so
// that the processes it starts end with it, and is recorded as running
// before any interrupting signal can come; it gets the signal mask we had.
pid_t spawn(char* const* args, child_policy policy) {
  pid_t pid = 0;
  if (policy == child_policy::left_running)
    return ::posix_spawnp(&pid, args[0], nullptr, nullptr, args, environ) == 0 ? pid : 0;
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  ::posix_spawnattr_setsigmask(&attr, &mask);
  ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  const signals_held held;
  if (::posix_spawnp(&pid, args[0], nullptr, &attr, args, environ) != 0) pid = 0;
  ::posix_spawnattr_destroy(&attr);
  if (pid > 0) running_helper.store(pid);
  return pid;
}

}  // namespace

void exec(const std::vector<std::string>& argv, child_policy policy) {
  if (argv.empty()) throw Invalid_argument("Basic.exec");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // What we printed must come out before what the program prints.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  std::int64_t code = 0;
  const pid_t pid = spawn(args.data(), policy);
  if (pid == 0) {
    code = 127;  // as a shell reports a program it cannot run
  } else {
    // The program is waited for in two steps: it ends, and stays a zombie
    // whose process id no other process can take while it is still
    // recorded for the signal handler; then it is reaped.
    int err = 0;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (policy == child_policy::ended) {
      const signals_held held;
      running_helper.store(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      if (err == 0) err = errno;
      break;
    }
    if (err != 0) throw Sys_error(argv[0] + ": " + std::strerror(err));
    if (WIFEXITED(status))
      code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      code = 128 + WTERMSIG(status);
  }
  if (code != 0)
    throw Failure("Could not execute the command \"" + string_of_command(argv) + "\" (error code " +
                  std::to_string(code) + ")");
}

}  // namespace Basic
