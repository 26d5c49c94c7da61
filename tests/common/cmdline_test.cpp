// The table-driven command-line parser: actions in command-line order,
// anonymous arguments, the two errors, the help options and the aligned
// listing.
#include "common/cmdline.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A table in the style of the interactive program, recording what acts.
struct recorder {
  std::vector<std::string> log;
  std::vector<Cmdline::option> table() {
    return {
        Cmdline::with_argument("-app", [this](const std::string& a) { log.push_back("app " + a); },
                               "directory Specifies the application directory"),
        Cmdline::with_argument("-instdir", [this](const std::string& a) { log.push_back("instdir " + a); },
                               "directory Specifies the installation directory"),
        Cmdline::with_argument("-font", [this](const std::string& a) { log.push_back("font " + a); },
                               "set the normal font; default is \"fixed\""),
        Cmdline::with_argument("-tk-option", [this](const std::string& a) { log.push_back("tk " + a); },
                               "add a tk option. For example:\n-tk-option \"*font=helvetica 10\""),
        Cmdline::flag("-v", [this] { log.push_back("v"); }, "print Corvane version and exit"),
        Cmdline::flag("-q", [this] { log.push_back("q"); }, "quiet"),
    };
  }
  void anonymous(const std::string& a) { log.push_back("file " + a); }
};

struct parse_result {
  std::vector<std::string> log;
  std::string error;  // the failure's name and text; "" when none
  bool operator==(const parse_result&) const = default;
};
std::ostream& operator<<(std::ostream& o, const parse_result& r) {
  for (const auto& l : r.log) o << "[" << l << "] ";
  return o << "error: " << r.error;
}

parse_result parse(const std::vector<std::string>& args) {
  recorder r;
  parse_result out;
  try {
    Cmdline::parse(args, r.table(), [&r](const std::string& a) { r.anonymous(a); }, "MSG");
  } catch (const Cmdline::Bad& e) {
    out.error = "Bad " + e.msg().substr(0, e.msg().find('\n') + 1);
  } catch (const Cmdline::Help& e) {
    out.error = "Help";
  }
  out.log = r.log;
  return out;
}

TEST(Cmdline, ReadingTheArguments) {
  const struct {
    std::vector<std::string> args;
    parse_result expected;
  } cases[] = {
      {{"prog"}, {{}, ""}},
      {{"prog", "a", "-v", "b"}, {{"file a", "v", "file b"}, ""}},
      // An option's argument is taken whatever it looks like.
      {{"prog", "-app", "-v", "-font", "x y"}, {{"app -v", "font x y"}, ""}},
      {{"prog", "-font", ""}, {{"font "}, ""}},
      // Options before an error have acted; the arguments after it are not read.
      {{"prog", "-v", "-x", "-q"}, {{"v"}, "Bad prog: unknown option `-x'.\n"}},
      {{"prog", "-"}, {{}, "Bad prog: unknown option `-'.\n"}},
      {{"prog", "--v"}, {{}, "Bad prog: unknown option `--v'.\n"}},
      // An empty argument does not begin with "-".
      {{"prog", ""}, {{"file "}, ""}},
      {{"./bin/prog", "a", "-app"}, {{"file a"}, "Bad ./bin/prog: option `-app' needs an argument.\n"}},
      {{"prog", "-q", "-help", "-x"}, {{"q"}, "Help"}},
      {{"prog", "a", "--help"}, {{"file a"}, "Help"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(parse(c.args), c.expected) << line;
  }
}

// Every help text proper starts in one column: after the option, a blank,
// the first word of the text (the argument word) and as many blanks as
// needed; a text starting with a blank has no argument word.
TEST(Cmdline, AlignedListing) {
  recorder r;
  EXPECT_EQ(Cmdline::usage(r.table(), "MSG"),
            "MSG\n"
            "  -app directory     Specifies the application directory\n"
            "  -instdir directory Specifies the installation directory\n"
            "  -font set          the normal font; default is \"fixed\"\n"
            "  -tk-option add     a tk option. For example:\n-tk-option \"*font=helvetica 10\"\n"
            "  -v print           Corvane version and exit\n"
            // A text without blank is all argument word: the blanks follow it.
            "  -q quiet           \n"
            "  -help              Display this list of options\n"
            "  --help             Display this list of options\n");

  const std::vector<Cmdline::option> short_table = {
      Cmdline::flag("-a", [] {}, " Leading blank"),
      Cmdline::with_argument("-bb", [](const std::string&) {}, "file  Two blanks after the word"),
      Cmdline::flag("-c", [] {}, ""),
  };
  EXPECT_EQ(Cmdline::usage(short_table, ""),
            "\n"
            "  -a        Leading blank\n"
            "  -bb file  Two blanks after the word\n"
            "  -c        \n"
            "  -help     Display this list of options\n"
            "  --help    Display this list of options\n");
}

// A table that lists -help itself keeps its own text, once; the option
// still asks for the listing.
TEST(Cmdline, TableWithItsOwnHelp) {
  bool acted = false;
  const std::vector<Cmdline::option> table = {Cmdline::flag("-help", [&acted] { acted = true; }, " Help me")};
  const std::string listing = Cmdline::usage(table, "M");
  EXPECT_EQ(listing, "M\n  -help   Help me\n  --help  Display this list of options\n");
  EXPECT_THROW(Cmdline::parse({"p", "-help"}, table, [](const std::string&) {}, "M"), Cmdline::Help);
  EXPECT_FALSE(acted);
}

TEST(Cmdline, StatusesOfAProgram) {
  recorder r;
  const auto run = [&r](const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const std::optional<int> status =
        Cmdline::parse_or_status(args, r.table(), [](const std::string&) {}, "MSG", o, e);
    out = o.str();
    err = e.str();
    return status;
  };
  const std::string listing = Cmdline::usage(r.table(), "MSG");
  std::string out, err;
  EXPECT_EQ(run({"p", "a"}, out, err), std::nullopt);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(run({"p", "--help"}, out, err), 0);
  EXPECT_EQ(out, listing);
  EXPECT_EQ(err, "");
  EXPECT_EQ(run({"p", "-z"}, out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "p: unknown option `-z'.\n" + listing);

  // A failure of an action goes through.
  const std::vector<Cmdline::option> failing = {
      Cmdline::with_argument("-libs", [](const std::string& d) { throw Sys_error(d + ": No such file"); }, "d x")};
  std::ostringstream o, e;
  EXPECT_THROW(Cmdline::parse_or_status({"p", "-libs", "nowhere"}, failing, [](const std::string&) {}, "", o, e),
               Sys_error);
}

}  // namespace
