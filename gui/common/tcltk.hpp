// The embedded Tcl/Tk interpreter and the C++ call layer over it.
//
// This unit and the other units of gui/common are the only code that talks
// to Tcl and Tk; every window of the interactive program is built through
// them. The interpreter is single and program-wide, opened once by `open`
// and used from the one GUI thread.
//
// Calling Tcl. A command is given as its words, each converted into its own
// Tcl value and run with Tcl_EvalObjv, so a word is never parsed again: a
// name, description or file name read from an application file reaches the
// widget exactly as it is, and text such as "[exec rm x]", "$x" or "%W" is
// shown, never run.
//
//     Tcltk::call("label", w, "-text", description);
//     auto width = Tcltk::call_int("winfo", "width", w);
//     auto kids = Tcltk::call_list("winfo", "children", w);
//
// Where a text must be placed inside Tcl text (a script handed to Tk for
// later), `quote` gives its form as one list element. `eval` runs Tcl text
// written in this program's code; never build its argument from data.
//
// Calling C++ from Tcl. A C++ function is registered under a number and
// reached through one Tcl command, `corvane_callback`; the Tcl text that Tk
// keeps for a -command option or a binding holds only that command, the
// number and, for bindings, Tk's % substitutions, so no data is ever placed
// in it. Every callback has an owner window and is released when that window
// is destroyed. Tk's "break" is obtained by throwing `Break_event`.
//
//     Tcltk::call("button", b, "-text", "OK", "-command",
//                 Tcltk::command(b, [=] { ... }));
//     Tcltk::bind(canvas, "<Button-1>", [=](const Tcltk::words& w) {
//       auto x = Tcltk::to_int(w[0]), y = Tcltk::to_int(w[1]); ...
//     }, {"%x", "%y"});
//     Tcltk::bind_item(canvas, tag, "<Double-Button-1>", [=] { open(library, name); });
//
// Data reaches a callback through what the C++ function holds (or looks up),
// never as words appended to the text of a command or a binding: Tk replaces
// the % sequences of a binding's text before Tcl reads it, so even a word
// quoted as a list element can turn into a command there.
//
// Failures. A failing Tcl command raises `Tk_error` with Tcl's message. A
// C++ failure escaping a callback is caught at the callback's boundary: the
// text "Uncaught exception: %s\n", filled with the failure's printed form, is
// written on standard error, and the event loop goes on with the next event.
// Tcl errors in Tcl text run in the background are reported the same way.
//
// Waiting. Modal dialogs wait in a nested event loop (`wait_until`,
// `wait_window`); waits nest, and a wait ends early when the application's
// main window is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/failure.hpp"

struct Tcl_Obj;

namespace Tcltk {

// A command or widget operation refused by Tcl or Tk; the message is Tcl's.
class Tk_error : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Tcltk.Tk_error"; }
};

// Thrown by a callback to end the processing of the current event: the
// bindings of the widget's later binding tags are not run (Tcl's "break").
struct Break_event {};

// ---------------------------------------------------------------------------
// Values

// A Tcl value, shared by reference count. The default value is the empty text.
class obj {
 public:
  obj();
  obj(const obj& o);
  obj(obj&& o) noexcept;
  obj& operator=(obj o) noexcept;
  ~obj();

  static obj text(std::string_view s);
  static obj integer(std::int64_t i);
  static obj real(double d);
  static obj list(const std::vector<obj>& elements);
  static obj list(const std::vector<std::string>& elements);

  // The text of the value.
  std::string str() const;
  // The elements of the value read as a list; Tk_error when it is not one.
  std::vector<obj> elements() const;
  std::vector<std::string> strings() const;
  // The value read as an integer, a float or a boolean; Tk_error otherwise.
  std::int64_t to_int() const;
  double to_double() const;
  bool to_bool() const;

  // The underlying Tcl value (for the units of gui/common).
  Tcl_Obj* get() const { return p_; }
  // Takes a reference on a Tcl value.
  explicit obj(Tcl_Obj* p);

 private:
  Tcl_Obj* p_;
};

// One word of a command: a text, an integer, a float, a list of texts or a
// value. A truth value is written as the integer 0 or 1.
class arg {
 public:
  arg(std::string_view s) : v_(obj::text(s)) {}
  arg(const std::string& s) : v_(obj::text(s)) {}
  arg(const char* s) : v_(obj::text(s)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  arg(T i) : v_(obj::integer(static_cast<std::int64_t>(i))) {}
  arg(double d) : v_(obj::real(d)) {}
  arg(const std::vector<std::string>& l) : v_(obj::list(l)) {}
  arg(obj v) : v_(std::move(v)) {}
  arg(bool) = delete;

  const obj& value() const { return v_; }

 private:
  obj v_;
};

// A list of Tcl values built from words: list("-text", name, "-width", 40).
template <class... A>
obj list(const A&... words) {
  return obj::list(std::vector<obj>{arg(words).value()...});
}

// ---------------------------------------------------------------------------
// The interpreter

// Creates the interpreter and opens Tk on the display named by $DISPLAY; the
// main window "." gets the class of the application name with its first
// letter in capitals. Nothing when it is already open. Tk_error when Tcl or Tk
// cannot start (no display, no Tcl library).
void open(const std::string& app_name = "corvane");
// True when the interpreter exists and its main window is not destroyed.
bool is_open();
// Destroys every window and deletes the interpreter; the callbacks are
// released. Nothing when it is not open.
void close();

// ---------------------------------------------------------------------------
// Running commands

using words = std::vector<std::string>;

// Runs the command made of the words, at global level, and returns its result.
obj callv_obj(const std::vector<arg>& command);
std::string callv(const std::vector<arg>& command);

template <class... A>
obj call_obj(const A&... w) {
  return callv_obj({arg(w)...});
}
template <class... A>
std::string call(const A&... w) {
  return callv_obj({arg(w)...}).str();
}
template <class... A>
std::vector<std::string> call_list(const A&... w) {
  return callv_obj({arg(w)...}).strings();
}
template <class... A>
std::int64_t call_int(const A&... w) {
  return callv_obj({arg(w)...}).to_int();
}
template <class... A>
double call_double(const A&... w) {
  return callv_obj({arg(w)...}).to_double();
}
template <class... A>
bool call_bool(const A&... w) {
  return callv_obj({arg(w)...}).to_bool();
}

// Runs Tcl text written in this program's code (never text built from data).
std::string eval(std::string_view script);

// The text as one Tcl list element: placed in Tcl text, it reads back as
// exactly this text and runs nothing.
std::string quote(std::string_view text);
// The texts as a Tcl list.
std::string merge(const std::vector<std::string>& elements);
// The elements of a Tcl list; Tk_error when the text is not a list.
std::vector<std::string> split(std::string_view list_text);

// An integer or float read from a text that Tk gave (a substitution, an
// option); Tk_error when it is not one.
std::int64_t to_int(std::string_view text);
double to_double(std::string_view text);

// Global Tcl variables.
void set_var(std::string_view name, std::string_view value);
std::optional<std::string> get_var(std::string_view name);
void unset_var(std::string_view name);
// A global variable for the -variable or -textvariable of widgets inside
// `owner`: a name that no variable has yet, set to `initial`, and unset
// when the owner is destroyed. Invalid_argument when the owner does not
// exist.
std::string new_variable(std::string_view owner, std::string_view initial);

// ---------------------------------------------------------------------------
// Callbacks

// A callback receiving words: the values of its % substitutions for a
// binding, the words Tk appends for a -command (a scroll position, a menu
// index), the arguments of the Tcl call.
using handler = std::function<void(const words&)>;
// A callback whose text becomes the command's result (validation commands).
using result_handler = std::function<std::string(const words&)>;

// The Tcl text that runs `fn`, for a -command option; `fn` is released when
// the owner window is destroyed. The owner may be a window that the same call
// creates: call("button", b, "-command", command(b, fn)).
std::string command(std::string_view owner, std::function<void()> fn);
std::string command(std::string_view owner, handler fn);
std::string command_result(std::string_view owner, result_handler fn);

// The Tcl text of a binding that calls `fn` with the values of the given Tk
// substitutions ("%W", "%x", "%K", ...). Invalid_argument for anything that
// is not a % substitution.
std::string binding(std::string_view owner, handler fn, std::initializer_list<std::string_view> substitutions = {});

// `bind target event` to `fn`. A window target owns the callback; a binding
// tag or class ("all", "Text") is owned by the main window. The new binding
// replaces the target's binding for the event.
void bind(std::string_view target, std::string_view event, std::function<void()> fn);
void bind(std::string_view target, std::string_view event, handler fn,
          std::initializer_list<std::string_view> substitutions);

// `canvas bind tag event` to `fn`: a binding on the canvas items that carry
// the tag, owned by the canvas. The new binding replaces the tag's binding
// for the event and the callbacks of the replaced one are released, so that
// binding again at each redraw keeps their number flat; with `add` it is
// added after the tag's others.
void bind_item(std::string_view canvas, std::string_view tag, std::string_view event, std::function<void()> fn,
               bool add = false);
void bind_item(std::string_view canvas, std::string_view tag, std::string_view event, handler fn,
               std::initializer_list<std::string_view> substitutions, bool add = false);

// Releases the callbacks named by a text that `command` or `binding` gave,
// or by a binding's script made of such texts, one per line (nothing for any
// other text). For callers that replace commands often on a long-lived
// window (menu entries that are rebuilt, bindings made again).
void release(std::string_view command_text);

// Runs `fn` when the window is destroyed (before Tk forgets its name), in
// registration order; failures are reported as uncaught. Invalid_argument
// when the window does not exist.
void on_destroy(std::string_view window, std::function<void()> fn);

// The number of callbacks registered and not yet released.
std::size_t callback_count();

// Runs `fn` behind the callback boundary: a failure is reported on standard
// error as "Uncaught exception: %s\n" and does not propagate.
void guard(const std::function<void()>& fn);
// Writes the uncaught-exception line of a failure on standard error.
void report_uncaught(const std::exception& e);

// ---------------------------------------------------------------------------
// Events and waits

// Tk's "update" and "update idletasks".
void update();
void update_idletasks();
// Runs the event loop until the application's main window is destroyed.
void mainloop();
// Runs a nested event loop until `done` gives true or the application's main
// window is gone.
void wait_until(const std::function<bool()>& done);
// Runs a nested event loop until the window is destroyed (returns at once
// when it does not exist).
void wait_window(std::string_view window);
// Runs `fn` once after `ms` milliseconds, from the event loop; returns Tk's
// identifier of the timer.
std::string after(int ms, std::function<void()> fn);
// Cancels a timer of `after` that has not run, releasing its callback.
void after_cancel(std::string_view id);

// ---------------------------------------------------------------------------
// Windows

// The path of a child window: child(".", "a") is ".a", child(".a", "b") ".a.b".
std::string child(std::string_view parent, std::string_view name);
// A path for a new child window whose name starts with the prefix and is used
// by no window yet.
std::string new_child(std::string_view parent, std::string_view prefix);
bool exists(std::string_view window);
// The window's Tk class ("Button", "Toplevel"...).
std::string widget_class(std::string_view window);
// The window's children, in Tk's order.
std::vector<std::string> children(std::string_view window);
// The toplevel window that holds the window.
std::string toplevel_of(std::string_view window);
// Destroys the window and its descendants; nothing when it does not exist.
void destroy(std::string_view window);

// ---------------------------------------------------------------------------
// External programs

// Starts argv[0] (searched in PATH) with the arguments, in its own session,
// its standard input from /dev/null, without waiting: the program goes on
// when we exit, and its end is collected by Tcl. Returns 0, or the error
// number of a program that could not be started (ENOENT when it was not
// found).
int spawn_detached(const std::vector<std::string>& argv);

}  // namespace Tcltk
