// Start-up of the interactive program: settings, command line, the start-up
// error window and the program's main function.
#include <cstdio>
#include <functional>
#include <iostream>

#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "application/basic.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gencode/tmap.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "gui/main/clargs.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

// ---------------------------------------------------------------------------
// Settings

top_win_args& startup_settings() {
  // One record for the whole run: run() fills in the defaults and the command line then overwrites
  // them in place. As a static it outlives the option handlers, which keep references to it.
  static top_win_args args;
  return args;
}

std::string dirname(const std::string& name) {
  // Trailing slashes do not count, but a lone "/" is kept: "a/b/" is treated as "a/b" and gives
  // "a".
  std::size_t end = name.size();
  while (end > 1 && name[end - 1] == '/') --end;
  // The search starts at the last character that counts, so a trailing slash is not taken for the
  // separator. The test on end avoids wrapping below zero for an empty name, which gives ".".
  const std::size_t slash = name.rfind('/', end - (end > 0 ? 1 : 0));
  if (slash == std::string::npos || end == 0) return ".";
  // Drops repeated separators: "a//b" gives "a". When only slashes precede the last part, as in
  // "/usr", cut reaches 0 and the answer is "/".
  std::size_t cut = slash;
  while (cut > 0 && name[cut - 1] == '/') --cut;
  return cut == 0 ? "/" : name.substr(0, cut);
}

std::string basename(const std::string& name) {
  std::size_t end = name.size();
  while (end > 1 && name[end - 1] == '/') --end;
  const std::string trimmed = name.substr(0, end);
  const std::size_t slash = trimmed.rfind('/');
  // The root is its own base name; without this test, cutting after its slash would give an empty
  // string.
  if (slash == std::string::npos || trimmed == "/") return trimmed;
  return trimmed.substr(slash + 1);
}

std::string install_directory_of(const std::string& path) {
  // Goes up twice, past the program's file and its directory: "/opt/c/bin/corvane" gives "/opt/c".
  // A bare "corvane" has the directory ".", whose parent has to be written "..", since
  // dirname(".") is "." again.
  const std::string d = dirname(path);
  return d == "." ? ".." : dirname(d);
}

namespace {

std::optional<drivers>& driver_cell() {
  // Empty until make_drivers runs, which sets the moment of construction explicitly instead of
  // leaving it to the first use.
  static std::optional<drivers> cell;
  return cell;
}

}  // namespace

void make_drivers() {
  // Has to run before adequation_drivers is called, which throws Failure otherwise. Calling it
  // again replaces the drivers and leaves earlier references to them dangling.
  driver_cell().emplace(drivers{Latency_adequation::Make(Progress_box::box()),
                                Latency_adequation_multi::Make_multi(Progress_box::box())});
}

const drivers& adequation_drivers() {
  if (!driver_cell()) throw Failure("Ihm_ctk.adequation_drivers: the drivers are not made");
  return *driver_cell();
}

// ---------------------------------------------------------------------------
// Command line

std::string usage_message() { return Basic::about() + "\nUsage: corvane [options] [file...]\nOptions:"; }

std::vector<Cmdline::option> option_table() {
  using Cmdline::with_argument;
  // The handlers write straight into the settings and the start-up record. The help texts copy the
  // current values as the table is built, so the defaults, among them the installation directory,
  // must be set before this call.
  auto& settings = Ihmcommon_ctk::settings();
  top_win_args& start = startup_settings();
  return {
      with_argument("-app", [&start](const std::string& d) { start.app_dir = d; },
                    "directory Specifies the application directory"),
      with_argument("-instdir", [&start](const std::string& d) { start.instdir = d; },
                    "directory Specifies the installation directory, which holds the Help menu's pages\n"
                    "and COPYRIGHT.txt (default is " + start.instdir + ", the parent of the program's directory)"),
      Clargs::lang_option(),
      Clargs::libs_option(),
      with_argument("-html", [&settings](const std::string& c) { settings.browser_command = c; },
                    "program Specifies the command to display html\n(default is " + settings.browser_command + ")"),
      with_argument("-dot", [](const std::string& c) { Dot_ctk::dot_command() = c; },
                    "program Specifies the Graphviz dot program (default is " + Dot_ctk::dot_command() +
                        ");\nno command runs it"),
      with_argument("-gs", [](const std::string& c) { Dot_ctk::gs_command() = c; },
                    "program Specifies the Ghostscript program of JPEG exports (default is " +
                        Dot_ctk::gs_command() + ")"),
      with_argument("-font", [&settings](const std::string& f) { settings.font = f; },
                    "set the normal font; default is \"" + settings.font + "\""),
      with_argument("-ufont", [&settings](const std::string& f) { settings.underline_font = f; },
                    "set the underlined font; default is \"" + settings.underline_font + "\""),
      with_argument("-bfont", [&settings](const std::string& f) { settings.bold_font = f; },
                    "set the bold font; default is \"" + settings.bold_font + "\""),
      with_argument("-tk-option", set_tk_option,
                    "add a tk option, see tk documentation about 'option add'. For example:\n"
                    "-tk-option \"*font=helvetica 10\""),
      Clargs::version_option(),
  };
}

std::optional<int> parse_args(const std::vector<std::string>& args) {
  top_win_args& start = startup_settings();
  // An empty result means go on with the start-up; a value is the status to leave with. Each file
  // name overwrites the one before, so the last one given is opened.
  return Cmdline::parse_or_status(
      args, option_table(), [&start](const std::string& f) { start.file = f; }, usage_message(), std::cout,
      std::cerr);
}

void set_tk_option(const std::string& value) {
  // Splits at the first "=", so the value may hold more of them: "*font=helvetica 10" gives the
  // pattern "*font" and the value "helvetica 10".
  const std::size_t eq = value.find('=');
  try {
    if (eq != std::string::npos) {
      // Needs an open Tk, one reason why init_tk comes before the command line. The priority
      // "startupFile" lets the user's own option settings, which rank higher in Tk, win.
      Tcltk::call("option", "add", value.substr(0, eq), value.substr(eq + 1), "startupFile");
      return;
    }
  } catch (const Tcltk::Tk_error&) {
  }
  // Reached both without a "=" and when Tk rejects the option. The bad option is reported and
  // ignored, and the start-up goes on.
  std::cerr << "Bad tk option specification: " << value << "\n";
  std::cerr.flush();
}

std::string init_tk() {
  Tcltk::open("corvane");
  return ".";
}

// ---------------------------------------------------------------------------
// Start-up error window

std::string startup_error_text(const std::exception& e) {
  // Tested from the specific to the general: each of the first two types carries its own text, and
  // other exceptions go through the common rendering.
  if (const auto* u = dynamic_cast<const Clargs::Unix_error*>(&e)) return u->message();
  if (const auto* m = dynamic_cast<const Message_exception*>(&e)) return m->msg();
  return exception_render(e);
}

// Does not return: it waits until the window is destroyed and then throws Exit with status 2,
// which main turns into the program's status.
void on_error(const std::string& message, const std::string& top) {
  Tcltk::call("wm", "title", top, Basic::banner());
  const std::string frame = Tcltk::new_child(top, "error");
  Tcltk::call("frame", frame, "-borderwidth", 2, "-relief", "groove");
  Tcltk::call("pack", frame, "-fill", "both", "-expand", 1);
  const std::string label = Tcltk::new_child(frame, "message");
  Tcltk::call("label", label, "-text", message, "-justify", "left", "-borderwidth", 0);
  Tcltk::call("pack", label, "-fill", "both", "-padx", 5, "-pady", 5);
  const std::string quit = Tcltk::new_child(frame, "quit");
  Tcltk::call("button", quit, "-text", "Quit", "-underline", 0, "-default", "active", "-command",
              Tcltk::command(quit, [top] { Tcltk::destroy(top); }));
  Tcltk::call("pack", quit, "-side", "bottom", "-fill", "y", "-padx", 5, "-pady", 5);
  // The keys invoke the button instead of destroying the window themselves, so they take the same
  // path as a click.
  for (const char* key : {"<Key-Return>", "<Alt-Key-q>", "<Alt-Key-Q>"})
    Tcltk::bind(top, key, [quit] { Tcltk::call(quit, "invoke"); });
  Tcltk::call("wm", "resizable", top, 0, 0);
  Ihmcommon_ctk::move_to_screen_center(top);
  // The window may be gone by now if it was closed while being placed, and raising it would then
  // fail.
  if (Tcltk::exists(top)) Ihmcommon_ctk::go_on_top(top);
  Tcltk::wait_window(top);
  throw Clargs::Exit{2};
}

// ---------------------------------------------------------------------------
// The program

void startup_step(const std::string& top, const std::function<void()>& step) {
  // The text is taken inside the handler and shown outside it, so the window's own event loop and
  // its Exit do not run within the catch block.
  std::string text;
  try {
    step();
    return;
  } catch (const Clargs::Exit&) {
    // An Exit already carries its status and is no error to show, so it passes through before the
    // general handler can catch it.
    throw;
  } catch (const std::exception& e) {
    text = startup_error_text(e);
  }
  // Without Tk no window can be shown, so only the status reports the failure.
  if (!Tcltk::is_open()) throw Clargs::Exit{2};
  // The error window takes the place of whatever the toplevel holds.
  for (const auto& child : Tcltk::children(top)) Tcltk::destroy(child);
  on_error(text, top);
}

namespace {

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const std::string program = args.empty() ? "corvane" : args[0];

  // An interrupted save leaves the old file and no temporary.
  Basic::remove_temporaries_on_signals();

  // The units, in the order of their layers.
  I18n::init(program.c_str());
  // The About window's inventor heading, in the initial language.
  Basic::inventor_heading();
  Tmap::init();
  Definition::init();
  Algorithm::init();
  Assignment::init();

  // 1-3. Drivers, install directory, nothing to open yet. The install
  // directory is found from where the program's file is, not from the name
  // it was started by: one found through the PATH is typed without its
  // directory.
  make_drivers();
  top_win_args& start = startup_settings();
  // Has to precede parse_args: the option table quotes this directory as its default and -instdir
  // overwrites it. The name typed is used only when the system does not give the executable's
  // path.
  start = top_win_args{std::nullopt, install_directory_of(Utils::executable_path().value_or(program)), std::nullopt};

  // 4. Tk, before the command line: every run needs a display.
  std::string top;
  try {
    top = init_tk();
  } catch (const std::exception& e) {
    // No error window is possible without Tk, so the message goes to the standard error and the
    // status is 2.
    std::cerr << program << ": " << startup_error_text(e) << "\n";
    std::cerr.flush();
    return 2;
  }

  // 5. The command line.
  std::optional<int> status;
  startup_step(top, [&] { status = parse_args(args); });
  // A status means that the command line has settled the run, and no main window is built.
  if (status) return *status;

  // 6. The main window; a failure while it is built is shown as one of the
  // command line's.
  std::unique_ptr<main_records> records;
  startup_step(top, [&] { records = top_win_create(top); });

  // 7. The event loop, until the main window is destroyed.
  Tcltk::mainloop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  try {
    status = run(argc, argv);
  } catch (const Clargs::Exit& e) {
    status = e.status;
  }
  // Reached both after a normal return and after an Exit, so Tk is closed whichever way the status
  // came about.
  Tcltk::close();
  return status;
}

}  // namespace Ihm_ctk
