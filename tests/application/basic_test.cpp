#include "application/basic.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "app_fixture.hpp"
#include "support/child_process.hpp"
#include "support/fifo_guard.hpp"
#include "support/scratch.hpp"
#include "support/signals.hpp"
#include "support/unprivileged.hpp"

namespace {

using App_fixture::failure_text;

namespace fs = std::filesystem;
using Types::attachtype;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh scratch directory per test.
class BasicFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Test_support::scratch_dir("basic");
  }
  // The names in the directory: no temporary file may be left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

TEST(Basic, BannerAboutAndTimestamp) {
  EXPECT_EQ(Basic::banner(), "Corvane - 7.0.8 (rev 5405)");
  EXPECT_EQ(Basic::credits(), "Written and maintained by the Corvane developers.");
  EXPECT_EQ(Basic::about(),
            "\n--------------------------------------------------\n"
            "Corvane - 7.0.8 (rev 5405)\n"
            "Written and maintained by the Corvane developers.\n"
            "--------------------------------------------------\n");
  EXPECT_EQ(Basic::notice(), "Copyright the Corvane developers");
  const std::string stamp = Basic::corvane_timestamp();
  const std::string head = "Corvane-7.0.8 Copyright the Corvane developers, ";
  EXPECT_EQ(stamp.substr(0, head.size()), head);
  EXPECT_EQ(stamp.size(), head.size() + 19);  // yyyy-mm-dd hh:mm:ss
  EXPECT_EQ(Basic::notice().find('\n'), std::string::npos);
  // The notice goes into the arguments of generated m4 macro calls.
  EXPECT_EQ(Basic::notice().find_first_of("(),`'#$"), std::string::npos);
}

TEST(Basic, Printers) {
  EXPECT_EQ(Basic::string_of_ref_type("", "f"), "f");
  EXPECT_EQ(Basic::string_of_ref_type("lib", "f"), "lib/f");
  EXPECT_EQ(Basic::string_of_argsnames({}, ";"), "");
  EXPECT_EQ(Basic::string_of_argsnames({"a", "b"}, ";"), "<a;b>");
  EXPECT_EQ(Basic::string_of_argsvalues({}), "");
  const Symbolic::expression n = Symbolic::Var{"n"};
  const Symbolic::expression sum = Symbolic::Binop{Symbolic::add_op, n, Symbolic::Float{1}};
  EXPECT_EQ(Basic::string_of_argsvalues({n, Symbolic::Float{2}}), "<n;2>");
  EXPECT_EQ(Basic::string_of_dimension(sum), "[n+1]");
  using P = Types::code_generation_phase;
  EXPECT_EQ(Basic::string_of_code_phase(P::Init) + Basic::string_of_code_phase(P::Trans) +
                Basic::string_of_code_phase(P::Loop) + Basic::string_of_code_phase(P::End),
            "inittransloopend");
  std::string types;
  for (const attachtype t : Types::all_attachtypes) types += Basic::string_of_attachtype(t) + " ";
  EXPECT_EQ(types, "All Reference CondI CondO Explode Implode ");
  EXPECT_EQ(Basic::Warning("careful").render(), "Basic.Warning(\"careful\")");
}

// Runs `body` in a child process and gives its exit status (-1 when it did
// not exit normally or did not end).
int in_child(const std::function<int()>& body) { return Test_support::exit_status(Test_support::in_child(body)); }

TEST_F(BasicFiles, WritePermission) {
  const auto file = dir_ / "app.cvn";
  Basic::check_write_permission(file.string());  // absent: fine
  Basic::file_write(file.string(), "x");
  Basic::check_write_permission(file.string());
  EXPECT_THROW(Basic::check_write_permission((file / "below").string()), Sys_error);

  // A read-only file is refused. Permission bits do not bind the superuser,
  // so the check runs as an ordinary user, who owns the file: only its mode
  // stands in the way.
  const Test_support::unprivileged_scratch scratch(dir_ / "unprivileged");
  if (!scratch.reason().empty()) GTEST_SKIP() << scratch.reason();
  const auto locked = scratch.path() / "app.cvn";
  Basic::file_write(locked.string(), "x");
  Test_support::give_to_unprivileged(scratch.path());
  Test_support::give_to_unprivileged(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string expected = "You don't have permission to write the " + locked.string() +
                               " file. Please change file permissions or save the file with another name using Save as.";
  const int status = Test_support::in_unprivileged_child([&] {
    if (failure_text([&] { Basic::check_write_permission(locked.string()); }) != expected) return 1;
    try {
      Basic::file_write(locked.string(), "y");
      return 2;
    } catch (const Sys_error&) {
    }
    // A writable file of the same directory is accepted.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    if (failure_text([&] { Basic::check_write_permission(locked.string()); }) != "(no failure)") return 3;
    fs::permissions(locked, fs::perms::owner_read);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(locked), "x");
}

TEST_F(BasicFiles, WritingReplacesTheWholeFileAndKeepsItsMode) {
  const auto file = dir_ / "app.cvn";
  Basic::file_write(file.string(), "first version, long text\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(file).permissions()), 0666 & ~mask);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Basic::file_write(file.string(), "second\n");
  EXPECT_EQ(read_file(file), "second\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Basic::file_write(file.string(), "");
  EXPECT_EQ(read_file(file), "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"app.cvn"}));

  // Through a symbolic link, the file it names is replaced; the link stays.
  fs::create_symlink("app.cvn", dir_ / "link.cvn");
  Basic::file_write((dir_ / "link.cvn").string(), "third\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.cvn"));
  EXPECT_EQ(read_file(file), "third\n");

  try {
    Basic::file_write((dir_ / "missing" / "x.cvn").string(), "text");
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg(), (dir_ / "missing" / "x.cvn").string() + ": No such file or directory");
  }
}

TEST_F(BasicFiles, CreatingAFileLeavesAnExistingOneAlone) {
  const auto file = dir_ / "app.m4x";
  EXPECT_TRUE(Basic::file_create(file.string(), "skeleton\n"));
  EXPECT_EQ(read_file(file), "skeleton\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(file).permissions()), 0666 & ~mask);
  EXPECT_FALSE(Basic::file_create(file.string(), "another skeleton\n"));
  EXPECT_EQ(read_file(file), "skeleton\n");
  // Neither a link to an existing file nor a dangling one is followed.
  fs::create_symlink("app.m4x", dir_ / "link.m4x");
  fs::create_symlink("nowhere", dir_ / "dangling.m4x");
  EXPECT_FALSE(Basic::file_create((dir_ / "link.m4x").string(), "x"));
  EXPECT_FALSE(Basic::file_create((dir_ / "dangling.m4x").string(), "x"));
  EXPECT_EQ(read_file(file), "skeleton\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"app.m4x", "dangling.m4x", "link.m4x"}));
  EXPECT_THROW(Basic::file_create((dir_ / "missing" / "x.m4x").string(), "x"), Sys_error);
  EXPECT_EQ(entries(), (std::vector<std::string>{"app.m4x", "dangling.m4x", "link.m4x"}));
}

TEST_F(BasicFiles, ANameNearTheFileSystemLimitCanBeSaved) {
  const std::string name = std::string(250, 'n') + ".cvn";  // 254 bytes, the limit is 255
  Basic::file_write((dir_ / name).string(), "long name\n");
  EXPECT_EQ(read_file(dir_ / name), "long name\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{name}));
}

TEST_F(BasicFiles, AFailedWriteLeavesTheOldFileIntact) {
  const auto file = dir_ / "app.cvn";
  const std::string old_text = "the user's saved application\n";
  Basic::file_write(file.string(), old_text);
  // A child process whose files may not grow beyond 1 KiB stands for a full
  // disk: the write of a 64 KiB text fails half-way.
  const int status = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      Basic::file_write(file.string(), std::string(65536, 'x'));
    } catch (const Sys_error&) {
      return 7;
    }
    return 0;
  });
  EXPECT_EQ(status, 7);  // the failure was reported
  EXPECT_EQ(read_file(file), old_text);
  EXPECT_EQ(entries(), (std::vector<std::string>{"app.cvn"}));  // and the temporary file removed
}

// A symbolic link at a name the program makes itself is replaced by the
// file, never written through: the file it names elsewhere keeps its text.
// A name the user gave follows a link the user owns, and no other.
TEST_F(BasicFiles, LinksAreFollowedOnlyWhenTheUserMayMeanThem) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  const fs::path victim = outside / "victim";
  std::ofstream(victim) << "victim\n";
  const fs::path app = dir_ / "app";
  fs::create_directories(app);
  struct row {
    const char* name;
    Basic::link_policy links;
    uid_t link_owner;  // the user running the test, or someone else
    bool followed;
  };
  const uid_t me = ::geteuid();
  const uid_t other = me == 0 ? 65534 : me;  // only the superuser can give a link away
  const row rows[] = {
      {"app_adeq.cvn", Basic::link_policy::replace, me, false},
      {"P1.m4", Basic::link_policy::replace, other, false},
      {"named.cvn", Basic::link_policy::follow_own, me, true},
      {"foreign.cvn", Basic::link_policy::follow_own, other, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.links == Basic::link_policy::follow_own && !r.followed && r.link_owner == me)
      continue;  // not the superuser: no link of another user to be had
    const fs::path link = app / r.name;
    fs::create_symlink("../outside/victim", link);
    ASSERT_EQ(::lchown(link.c_str(), r.link_owner, r.link_owner), 0);
    Basic::file_write(link.string(), "saved\n", r.links);
    if (r.followed) {
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(read_file(victim), "saved\n");
      std::ofstream(victim) << "victim\n";
    } else {
      EXPECT_FALSE(fs::is_symlink(link));
      EXPECT_EQ(read_file(link), "saved\n");
      EXPECT_EQ(read_file(victim), "victim\n");
    }
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"app", "outside"}));
}

// Only a regular file is replaced: a FIFO, a device or a directory at the
// name, or where a followed link leads, is refused at once with the name and
// the reason, and left as it was, with no temporary beside it; the check
// before a save and the creation of a file made only when absent refuse
// them as well. A link at a name the program makes itself is replaced
// whatever it leads to.
TEST_F(BasicFiles, SpecialFilesAreRefusedAndLeftAsTheyWere) {
  const auto refusal = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const Sys_error& e) {
      return e.msg();
    }
    return "(no failure)";
  };
  const Test_support::fifo_guard pipe((dir_ / "pipe.cvn").string());
  fs::create_directory(dir_ / "directory.cvn");
  fs::create_symlink("/dev/null", dir_ / "null.cvn");
  fs::create_symlink("pipe.cvn", dir_ / "to_pipe.cvn");
  struct row {
    std::string name;
    Basic::link_policy links;
  };
  const row rows[] = {{"pipe.cvn", Basic::link_policy::replace},     {"pipe.cvn", Basic::link_policy::follow_own},
                      {"directory.cvn", Basic::link_policy::replace}, {"null.cvn", Basic::link_policy::follow_own},
                      {"to_pipe.cvn", Basic::link_policy::follow_own}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = (dir_ / r.name).string();
    EXPECT_EQ(refusal([&] { Basic::file_write(path, "text", r.links); }), path + ": not a regular file");
    // The same refusal, before anything is written.
    EXPECT_EQ(refusal([&] { Basic::check_file_write(path, r.links); }), path + ": not a regular file");
  }
  // What the write replaces passes the check: a link not followed, a new
  // name.
  Basic::check_file_write((dir_ / "to_pipe.cvn").string(), Basic::link_policy::replace);
  Basic::check_file_write((dir_ / "new.cvn").string());
  for (const char* name : {"pipe.cvn", "directory.cvn"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(refusal([&] { Basic::check_write_permission(path); }), path + ": not a regular file");
  }
  // A file made only when absent: one found there is left, but none of
  // these, nor a link to a device or a FIFO, which would be read as the
  // kept file.
  for (const char* name : {"pipe.cvn", "directory.cvn", "null.cvn", "to_pipe.cvn"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(refusal([&] { Basic::file_create(path, "text"); }), path + ": not a regular file");
  }
  // A link is left to the write, which checks what it leads to.
  Basic::check_write_permission((dir_ / "null.cvn").string());
  EXPECT_TRUE(pipe.still_there());
  EXPECT_TRUE(fs::is_directory(dir_ / "directory.cvn"));
  EXPECT_EQ(fs::read_symlink(dir_ / "null.cvn"), "/dev/null");
  EXPECT_EQ(entries(), (std::vector<std::string>{"directory.cvn", "null.cvn", "pipe.cvn", "to_pipe.cvn"}));

  Basic::file_write((dir_ / "to_pipe.cvn").string(), "saved\n", Basic::link_policy::replace);
  EXPECT_FALSE(fs::is_symlink(dir_ / "to_pipe.cvn"));
  EXPECT_EQ(read_file(dir_ / "to_pipe.cvn"), "saved\n");
  EXPECT_TRUE(pipe.still_there());
}

// Runs `body` in a child process set up as the programs are, its signals
// at their default action, its temporaries removed by an interrupting signal
// (it may dump no core: SIGQUIT would leave one); the status it ended with,
// as waitpid gives it, or -1 when it did not end.
int status_of_interruptible_child(const std::function<void()>& body) {
  const std::optional<int> status = Test_support::in_child([&body] {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    Basic::remove_temporaries_on_signals();
    try {
      body();
    } catch (...) {
    }
    return 0;
  });
  return status ? *status : -1;
}

bool ended_by(int status, int sig) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// A SIGINT, SIGTERM, SIGHUP or SIGQUIT that comes while a save writes its
// temporary file removes the temporary, keeps the old file and ends the
// program as the signal does. The signal is made to come mid-write: the file
// may grow by 1 KiB only, and going beyond raises SIGXFSZ, whose handler
// sends it. The child starts with the signals at their default action even
// when the test program ignores and blocks them (as when started in the
// background or under nohup).
int interrupting_signal = 0;
TEST_F(BasicFiles, AnInterruptedSaveLeavesNoTemporary) {
  const auto file = dir_ / "app.cvn";
  const std::string old_text = "the user's saved application\n";
  Basic::file_write(file.string(), old_text);
  Test_support::as_started_and_ignoring_signals([&](const std::string& start) {
    SCOPED_TRACE(start);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(sig);
      const int status = status_of_interruptible_child([&] {
        interrupting_signal = sig;
        std::signal(SIGXFSZ, [](int) { ::raise(interrupting_signal); });
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Basic::file_write(file.string(), std::string(65536, 'x'));
      });
      EXPECT_TRUE(ended_by(status, sig)) << status;
      EXPECT_EQ(read_file(file), old_text);
      EXPECT_EQ(entries(), (std::vector<std::string>{"app.cvn"}));  // no temporary
    }
  });
}

// A SIGINT, SIGTERM, SIGHUP or SIGQUIT that comes while a helper program
// works on temporary files of ours (`exec` with `child_policy::ended`, as
// Ghostscript makes a JPEG picture) kills the helper and waits for it, then
// removes the files before the program ends as the signal does: nothing
// stays, and nothing writes into the directory afterwards. The helper
// sends the signal itself, then goes on writing into its output.
TEST_F(BasicFiles, AnInterruptionEndsTheHelperAndRemovesItsFiles) {
  const Test_support::signalling_helper helper(Test_support::scratch_dir("helper") + "/helper");
  Test_support::as_started_and_ignoring_signals([&](const std::string& start) {
    SCOPED_TRACE(start);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(sig);
      helper.forget_run();
      const int status = status_of_interruptible_child([&] {
        ::setenv("CORVANE_TEST_SIGNAL", std::to_string(sig).c_str(), 1);
        const Basic::temporary_file in((dir_ / "pictmp").string(), ".ps", "%!PS\n");
        const Basic::temporary_file out((dir_ / "pictmp").string(), ".jpg", "");
        Basic::exec({helper.path(), "-sOutputFile=" + out.path(), in.path()}, Basic::child_policy::ended);
      });
      EXPECT_TRUE(ended_by(status, sig)) << status;
      EXPECT_TRUE(helper.ran_and_ended());
      EXPECT_EQ(entries(), std::vector<std::string>{});
    }
  });
}

TEST(Basic, ExecRunsAnArgumentVectorAndReportsTheStatus) {
  Basic::exec({"true"});
  // Each argument reaches the program as it is: no shell splits or runs it.
  Basic::exec({"test", "a b; false", "=", "a b; false"});
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"sh", "-c", "exit 3"}, "Could not execute the command \"sh -c exit 3\" (error code 3)"},
      {{"corvane-no-such-program", "x"}, "Could not execute the command \"corvane-no-such-program x\" (error code 127)"},
      {{"sh", "-c", "kill -TERM $$"}, "Could not execute the command \"sh -c kill -TERM $$\" (error code 143)"},
  };
  // A helper that an interruption ends runs and reports as any program.
  for (const Basic::child_policy policy : {Basic::child_policy::left_running, Basic::child_policy::ended}) {
    Basic::exec({"true"}, policy);
    for (const auto& [argv, text] : cases) EXPECT_EQ(failure_text([&] { Basic::exec(argv, policy); }), text);
    EXPECT_THROW(Basic::exec({}, policy), Invalid_argument);
  }
}

}  // namespace
