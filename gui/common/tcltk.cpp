/*
 * Runs one Tcl interpreter with Tk for the whole program and lets C++ functions serve as Tk
 * callbacks. Commands go out as ready-made words, and Tcl errors come back as `Tk_error`. A
 * callback is stored under a number and Tk receives only the text "corvane_callback" and that
 * number, which `dispatch` looks up when the event comes. Each callback belongs to a window's
 * record, so that `destroy_watch` can release it and run the destroy actions when the window goes.
 * Everything shares the single unlocked `state`, so calls must stay on the thread that ran `open`,
 * and `open` must come before any command.
 */
#include "gui/common/tcltk.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

extern char** environ;

#ifndef TCL_SIZE_MAX
// Tcl 8.6 counts lengths and list sizes with int.
using Tcl_Size = int;
// `tcl_size` checks lengths against this limit before narrowing them.
#define TCL_SIZE_MAX INT_MAX
#endif

namespace Tcltk {

namespace {

// Written unquoted into scripts and recognised again by `id_of_command`, so it must stay a single
// plain word.
constexpr const char* callback_command = "corvane_callback";

using stored_fn = std::function<std::string(const words&)>;

struct callback {
  // Shared so that `dispatch` can keep the function alive while it runs, even when its entry is
  // erased meanwhile.
  std::shared_ptr<const stored_fn> fn;
  // The path of the record whose `ids` lists this callback; the two sides must be added and
  // removed together.
  std::string owner;
  // Released at its first run, as a timer's callback is.
  bool once = false;
};

// What is attached to one window: its callbacks and its destroy actions.
struct owner_record {
  std::string path;
  std::unordered_set<std::int64_t> ids;
  // Run in the order they were added, after the window's callbacks have been released.
  std::vector<std::function<void()>> on_destroy;
};

struct state {
  // Null while closed; the value conversions work without it, the commands do not.
  Tcl_Interp* interp = nullptr;
  // Not reset by `close`, so a command text left from an earlier interpreter cannot reach a newer
  // callback.
  std::int64_t next_id = 1;
  std::unordered_map<std::int64_t, callback> callbacks;
  std::unordered_map<std::string, std::unique_ptr<owner_record>> owners;
  // One counter for the children of every parent, so a generated name does not come back after its
  // window is destroyed.
  std::int64_t next_child = 0;
  std::int64_t next_variable = 0;
};

// Built at first use, so it is ready even for a call made during static initialisation.
state& st() {
  static state s;
  return s;
}

Tcl_Interp* interp() {
  Tcl_Interp* i = st().interp;
  if (i == nullptr) throw Invalid_argument("Tcltk: the interpreter is not open");
  return i;
}

std::string result_text(Tcl_Interp* i) { return Tcl_GetStringResult(i); }

// Turns the interpreter's error into a Tk_error.
[[noreturn]] void raise_error(Tcl_Interp* i) { throw Tk_error(result_text(i)); }

// A length as Tcl counts it; texts too long for Tcl are refused.
Tcl_Size tcl_size(std::size_t n) {
  // Checked before the cast: with int sizes, a length of 3000000000 would turn negative, and Tcl
  // takes a negative length to mean "up to the first zero byte".
  if (n > static_cast<std::size_t>(TCL_SIZE_MAX)) throw Invalid_argument("Tcltk: text or list too long for Tcl");
  return static_cast<Tcl_Size>(n);
}


// ---------------------------------------------------------------------------
// Callback records

// The record of a window, made on first use. The window need not exist
// yet: a callback is usually made for the -command of the widget that the
// same call creates.
owner_record& owner_of(std::string_view path) {
  state& s = st();
  auto it = s.owners.find(std::string(path));
  if (it != s.owners.end()) return *it->second;
  auto rec = std::make_unique<owner_record>();
  rec->path = std::string(path);
  // Taken before the pointer is moved into the map; the record itself stays where it is, so the
  // reference remains valid.
  owner_record& ref = *rec;
  s.owners.emplace(rec->path, std::move(rec));
  return ref;
}

// Sees every event Tk handles; on the destruction of a window that has a
// record, releases its callbacks and runs its destroy actions. Tk sends the
// event while the window still has its name.
int destroy_watch(ClientData, XEvent* event) {
  // Each return gives 0, which tells Tk that the event is not consumed and must still be handled
  // as usual.
  if (event->type != DestroyNotify) return 0;
  state& s = st();
  if (s.owners.empty()) return 0;
  Tk_Window w = Tk_IdToWindow(event->xany.display, event->xany.window);
  if (w == nullptr || Tk_PathName(w) == nullptr) return 0;
  auto it = s.owners.find(Tk_PathName(w));
  if (it == s.owners.end()) return 0;
  // The record leaves the map before anything runs, so that a destroy action may register or
  // release callbacks without disturbing the loops below.
  std::unique_ptr<owner_record> owned = std::move(it->second);
  s.owners.erase(it);
  // A command text of this window that Tk still holds now names an unknown number, which
  // `dispatch` ignores.
  for (std::int64_t id : owned->ids) s.callbacks.erase(id);
  // Each action is guarded, so that a failing one neither stops the next nor throws through Tk's C
  // code.
  for (auto& fn : owned->on_destroy) guard(fn);
  return 0;
}

// Enters the callback on both sides, in the table under a fresh number and in its owner's record.
// Until the owner is destroyed, it stays there unless it is released or runs as a one-time
// callback.
std::int64_t register_callback(std::string_view owner, stored_fn fn, bool once) {
  owner_record& rec = owner_of(owner);
  state& s = st();
  std::int64_t id = s.next_id++;
  s.callbacks.emplace(id, callback{std::make_shared<const stored_fn>(std::move(fn)), rec.path, once});
  rec.ids.insert(id);
  return id;
}

// An unknown number is ignored, so releasing twice does no harm.
void release_id(std::int64_t id) {
  state& s = st();
  auto it = s.callbacks.find(id);
  if (it == s.callbacks.end()) return;
  auto o = s.owners.find(it->second.owner);
  if (o != s.owners.end()) o->second->ids.erase(id);
  s.callbacks.erase(it);
}

std::string command_text(std::int64_t id) { return std::string(callback_command) + " " + std::to_string(id); }

// The callback number of a text `command_text` gave, alone or followed by
// the substitutions of a binding.
std::optional<std::int64_t> id_of_command(std::string_view text) {
  std::string_view prefix = callback_command;
  // At least one character must follow the space, so the bare command name is refused.
  if (text.substr(0, prefix.size()) != prefix || text.size() <= prefix.size() + 1 || text[prefix.size()] != ' ')
    return std::nullopt;
  // From "corvane_callback 17 %x %y" this keeps "17 %x %y", and the next line cuts it at the space
  // to "17".
  std::string_view digits = text.substr(prefix.size() + 1);
  digits = digits.substr(0, digits.find(' '));
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The whole word must be a number: "17a" stops before its end and is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

// The Tcl command through which every callback runs: corvane_callback id ?word...?
int dispatch(ClientData, Tcl_Interp* i, int objc, Tcl_Obj* const objv[]) {
  Tcl_WideInt id = 0;
  // `objc` counts the command's own name, so 2 means a number and no further words.
  if (objc < 2 || Tcl_GetWideIntFromObj(i, objv[1], &id) != TCL_OK) {
    Tcl_SetObjResult(i, Tcl_NewStringObj("usage: corvane_callback id ?word ...?", -1));
    return TCL_ERROR;
  }
  state& s = st();
  auto it = s.callbacks.find(id);
  if (it == s.callbacks.end()) return TCL_OK;  // released with its window
  // The callback may destroy its own window, and so release itself: keep it alive.
  std::shared_ptr<const stored_fn> fn = it->second.fn;
  // Released before the run, so it goes even if the function throws; `it` must not be used after
  // this.
  if (it->second.once) release_id(id);
  words w;
  w.reserve(static_cast<std::size_t>(objc - 2));
  for (int k = 2; k < objc; ++k) {
    Tcl_Size len = 0;
    const char* p = Tcl_GetStringFromObj(objv[k], &len);
    w.emplace_back(p, static_cast<std::size_t>(len));
  }
  std::string result;
  try {
    // No exception may leave through the C code of Tcl that called us, so each kind is turned into
    // a return code here.
    result = (*fn)(w);
  } catch (const Break_event&) {
    // For a binding, TCL_BREAK stops Tk from running the scripts of the widget's remaining binding
    // tags for this event.
    Tcl_ResetResult(i);
    return TCL_BREAK;
  } catch (const std::exception& e) {
    // The failure has been reported here, so Tcl is told that all went well and does not report it
    // again through `bgerror`.
    report_uncaught(e);
    Tcl_ResetResult(i);
    return TCL_OK;
  } catch (...) {
    std::fputs("Uncaught exception: unknown exception\n", stderr);
    std::fflush(stderr);
    Tcl_ResetResult(i);
    return TCL_OK;
  }
  Tcl_SetObjResult(i, Tcl_NewStringObj(result.data(), tcl_size(result.size())));
  return TCL_OK;
}

// The word is appended unquoted to a script, so only a percent sign with one letter or "#" passes:
// "%x" and "%#" do, "%%" and "%xy" do not.
void check_substitution(std::string_view s) {
  if (s.size() == 2 && s[0] == '%' && (std::isalpha(static_cast<unsigned char>(s[1])) || s[1] == '#')) return;
  throw Invalid_argument("Tcltk.binding: not a Tk substitution: " + std::string(s));
}

// Tells a window such as ".d.ok" from a binding tag such as a widget class, which has no window to
// own a callback.
bool is_window_path(std::string_view target) { return !target.empty() && target[0] == '.'; }

}  // namespace

// ---------------------------------------------------------------------------
// Values

obj::obj() : p_(Tcl_NewObj()) { Tcl_IncrRefCount(p_); }
// Tcl hands out new values with a count of zero, so this first reference makes the object their
// owner; for a value already held elsewhere it adds a share.
obj::obj(Tcl_Obj* p) : p_(p) { Tcl_IncrRefCount(p_); }
obj::obj(const obj& o) : p_(o.p_) { Tcl_IncrRefCount(p_); }
// The source is left null and may then only be assigned to or destroyed.
obj::obj(obj&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
// The parameter is already a copy or a moved value; the swap leaves the old pointer in it, to be
// released on return. Assigning an object to itself therefore works.
obj& obj::operator=(obj o) noexcept {
  std::swap(p_, o.p_);
  return *this;
}
obj::~obj() {
  if (p_ != nullptr) Tcl_DecrRefCount(p_);
}

obj obj::text(std::string_view s) { return obj(Tcl_NewStringObj(s.data(), tcl_size(s.size()))); }
obj obj::integer(std::int64_t i) { return obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(i))); }
obj obj::real(double d) { return obj(Tcl_NewDoubleObj(d)); }

obj obj::list(const std::vector<obj>& elements) {
  std::vector<Tcl_Obj*> v;
  v.reserve(elements.size());
  for (const auto& e : elements) v.push_back(e.get());
  // The list takes its own references to the elements, so the vectors may go afterwards.
  return obj(Tcl_NewListObj(tcl_size(v.size()), v.data()));
}

obj obj::list(const std::vector<std::string>& elements) {
  std::vector<obj> v;
  v.reserve(elements.size());
  for (const auto& e : elements) v.push_back(text(e));
  return list(v);
}

std::string obj::str() const {
  Tcl_Size len = 0;
  const char* p = Tcl_GetStringFromObj(p_, &len);
  return std::string(p, static_cast<std::size_t>(len));
}

std::vector<obj> obj::elements() const {
  Tcl_Size n = 0;
  Tcl_Obj** v = nullptr;
  Tcl_Interp* i = st().interp;
  // Works without an interpreter too; the error text is then made here, since there is no
  // interpreter result to read it from.
  if (Tcl_ListObjGetElements(i, p_, &n, &v) != TCL_OK) {
    if (i != nullptr) raise_error(i);
    throw Tk_error("not a list: " + str());
  }
  std::vector<obj> out;
  out.reserve(static_cast<std::size_t>(n));
  // Each element gets its own reference and so outlives the list it came from.
  for (Tcl_Size k = 0; k < n; ++k) out.emplace_back(v[k]);
  return out;
}

std::vector<std::string> obj::strings() const {
  std::vector<std::string> out;
  for (const auto& e : elements()) out.push_back(e.str());
  return out;
}

std::int64_t obj::to_int() const {
  Tcl_WideInt v = 0;
  Tcl_Interp* i = st().interp;
  if (Tcl_GetWideIntFromObj(i, p_, &v) != TCL_OK) {
    if (i != nullptr) raise_error(i);
    throw Tk_error("expected integer but got \"" + str() + "\"");
  }
  return static_cast<std::int64_t>(v);
}

double obj::to_double() const {
  double v = 0;
  Tcl_Interp* i = st().interp;
  if (Tcl_GetDoubleFromObj(i, p_, &v) != TCL_OK) {
    if (i != nullptr) raise_error(i);
    throw Tk_error("expected floating-point number but got \"" + str() + "\"");
  }
  return v;
}

// Follows Tcl's notion of a boolean: "yes", "on", "true" and nonzero numbers give true.
bool obj::to_bool() const {
  int v = 0;
  Tcl_Interp* i = st().interp;
  if (Tcl_GetBooleanFromObj(i, p_, &v) != TCL_OK) {
    if (i != nullptr) raise_error(i);
    throw Tk_error("expected boolean value but got \"" + str() + "\"");
  }
  return v != 0;
}

// ---------------------------------------------------------------------------
// The interpreter

void open(const std::string& app_name) {
  state& s = st();
  if (s.interp != nullptr) {
    // Already open with its main window: nothing is done and `app_name` is ignored. If only the
    // main window is gone, the remains are closed and a new interpreter is made.
    if (Tk_MainWindow(s.interp) != nullptr) return;
    close();
  }
  static bool found = false;
  if (!found) {
    // Tcl must learn where the program lies before the first interpreter is made, and once per
    // process is enough.
    Tcl_FindExecutable(nullptr);
    found = true;
  }
  Tcl_Interp* i = Tcl_CreateInterp();
  auto fail = [&]() {
    // Copied first, because the message belongs to the interpreter that the next line deletes.
    std::string msg = result_text(i);
    Tcl_DeleteInterp(i);
    throw Tk_error(msg);
  };
  if (Tcl_Init(i) != TCL_OK) fail();
  // Tk takes the application's name and class from argv0; no option is read
  // from argv.
  Tcl_SetVar2Ex(i, "argv0", nullptr, Tcl_NewStringObj(app_name.c_str(), -1), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(i, "argv", nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(i, "argc", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(i, "tcl_interactive", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
  if (Tk_Init(i) != TCL_OK) fail();
  Tcl_CreateObjCommand(i, callback_command, dispatch, nullptr, nullptr);
  Tk_CreateGenericHandler(destroy_watch, nullptr);
  // Set only once Tcl and Tk have started, so a failed `open` leaves the state closed; it must
  // precede the `eval` below, which needs it.
  s.interp = i;
  // Tcl errors of Tcl text run in the background (bindings, timers) are
  // reported like the failures of our callbacks, not in a dialog.
  std::string report = command(".", handler([](const words& w) {
    report_uncaught(Tk_error(w.empty() ? std::string() : w[0]));
  }));
  // On the first opening the callback has number 1, and the script reads "proc bgerror {message}
  // {corvane_callback 1 $message}". The main window owns the callback, so it lasts as long as that
  // window.
  eval("proc bgerror {message} {" + report + " $message}");
}

// The interpreter outlives the main window when the user closes that window, so the pointer alone
// does not tell.
bool is_open() {
  Tcl_Interp* i = st().interp;
  return i != nullptr && !Tcl_InterpDeleted(i) && Tk_MainWindow(i) != nullptr;
}

void close() {
  state& s = st();
  if (s.interp == nullptr) return;
  Tcl_Interp* i = s.interp;
  // The main window is destroyed first, while the watcher and the records are still in place, so
  // that the destroy actions of the windows run. The command is evaluated directly, which makes an
  // error here be ignored instead of thrown.
  if (Tk_MainWindow(i) != nullptr) {
    Tcl_Obj* words[] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
    for (auto* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(i, 2, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
  }
  Tcl_DeleteInterp(i);
  Tk_DeleteGenericHandler(destroy_watch, nullptr);
  s.interp = nullptr;
  // Clears what no destruction released, such as callbacks registered for a window that was never
  // created.
  s.callbacks.clear();
  s.owners.clear();
}

// ---------------------------------------------------------------------------
// Running commands

obj callv_obj(const std::vector<arg>& command) {
  // The words reach Tcl as they are, without parsing, so spaces, brackets or dollar signs in an
  // argument need no quoting.
  Tcl_Interp* i = interp();
  if (command.empty()) throw Invalid_argument("Tcltk.call: no command");
  std::vector<Tcl_Obj*> v;
  v.reserve(command.size());
  for (const auto& a : command) v.push_back(a.value().get());
  // The words stay referenced by `command` for the whole call.
  if (Tcl_EvalObjv(i, tcl_size(v.size()), v.data(), TCL_EVAL_GLOBAL) != TCL_OK) raise_error(i);
  // Holds a reference to the result, which therefore survives the next command.
  return obj(Tcl_GetObjResult(i));
}

std::string callv(const std::vector<arg>& command) { return callv_obj(command).str(); }

// Unlike `callv`, this parses its text as a script, so a value put into it must go through `quote`
// first.
std::string eval(std::string_view script) {
  Tcl_Interp* i = interp();
  if (Tcl_EvalEx(i, script.data(), tcl_size(script.size()), TCL_EVAL_GLOBAL) != TCL_OK) raise_error(i);
  return result_text(i);
}

// A list of one element is a correctly quoted word: "a b" gives "{a b}" and an empty text gives
// "{}".
std::string quote(std::string_view text) {
  obj l = obj::list(std::vector<obj>{obj::text(text)});
  return l.str();
}

std::string merge(const std::vector<std::string>& elements) { return obj::list(elements).str(); }

std::vector<std::string> split(std::string_view list_text) { return obj::text(list_text).strings(); }

std::int64_t to_int(std::string_view text) { return obj::text(text).to_int(); }
double to_double(std::string_view text) { return obj::text(text).to_double(); }

void set_var(std::string_view name, std::string_view value) {
  Tcl_Interp* i = interp();
  obj n = obj::text(name), v = obj::text(value);
  // The flag makes Tcl leave its message in the interpreter, where `raise_error` reads it.
  if (Tcl_ObjSetVar2(i, n.get(), nullptr, v.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) raise_error(i);
}

std::optional<std::string> get_var(std::string_view name) {
  Tcl_Interp* i = interp();
  obj n = obj::text(name);
  Tcl_Obj* v = Tcl_ObjGetVar2(i, n.get(), nullptr, TCL_GLOBAL_ONLY);
  if (v == nullptr) return std::nullopt;
  return obj(v).str();
}

void unset_var(std::string_view name) {
  Tcl_Interp* i = interp();
  std::string n(name);
  // The result is not looked at, so unsetting an unknown name does nothing.
  Tcl_UnsetVar2(i, n.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::string new_variable(std::string_view owner, std::string_view initial) {
  // The variable is removed by the owner's destruction, so the window must exist already.
  if (!exists(owner)) throw Invalid_argument("Tcltk.new_variable: no window " + std::string(owner));
  state& s = st();
  std::string name;
  // Passes over names that a script has already taken; the value is set before the name is
  // returned, so the name counts as taken from then on.
  do name = "corvane_var" + std::to_string(s.next_variable++);
  while (get_var(name).has_value());
  set_var(name, initial);
  on_destroy(owner, [name] {
    if (is_open()) unset_var(name);
  });
  return name;
}

// ---------------------------------------------------------------------------
// Callbacks

std::string command(std::string_view owner, std::function<void()> fn) {
  return command(owner, handler([fn = std::move(fn)](const words&) { fn(); }));
}

std::string command(std::string_view owner, handler fn) {
  return command_text(register_callback(owner, [fn = std::move(fn)](const words& w) {
    fn(w);
    return std::string();
  }, false));
}

// What the function returns becomes the result of the Tcl command, whereas `command` always gives
// an empty one.
std::string command_result(std::string_view owner, result_handler fn) {
  return command_text(register_callback(owner, std::move(fn), false));
}

std::string binding(std::string_view owner, handler fn, std::initializer_list<std::string_view> substitutions) {
  // Checked before the callback is registered, so that a refused substitution leaves no callback
  // behind.
  for (auto s : substitutions) check_substitution(s);
  // With "%x" and "%y" the text becomes "corvane_callback 17 %x %y"; Tk puts in the values, and
  // the handler receives two words such as "120" and "45".
  std::string text = command(owner, std::move(fn));
  for (auto s : substitutions) {
    text += ' ';
    text += s;
  }
  return text;
}

void bind(std::string_view target, std::string_view event, std::function<void()> fn) {
  bind(target, event, handler([fn = std::move(fn)](const words&) { fn(); }), {});
}

void bind(std::string_view target, std::string_view event, handler fn,
          std::initializer_list<std::string_view> substitutions) {
  // A tag that is not a window is never destroyed, so its callback is given to the main window.
  std::string owner = is_window_path(target) ? std::string(target) : std::string(".");
  call("bind", target, event, binding(owner, std::move(fn), substitutions));
}

void bind_item(std::string_view canvas, std::string_view tag, std::string_view event, std::function<void()> fn,
               bool add) {
  bind_item(canvas, tag, event, handler([fn = std::move(fn)](const words&) { fn(); }), {}, add);
}

void bind_item(std::string_view canvas, std::string_view tag, std::string_view event, handler fn,
               std::initializer_list<std::string_view> substitutions, bool add) {
  // The canvas owns the callback, not the item: deleting the item does not release it.
  const std::string text = binding(canvas, std::move(fn), substitutions);
  if (add) {
    call(canvas, "bind", tag, event, "+" + text);
    return;
  }
  // The old script is read before it is overwritten, and its callbacks are released only once the
  // new one is in place; a failure in between leaves the old binding working.
  const std::string old = call(canvas, "bind", tag, event);
  call(canvas, "bind", tag, event, text);
  release(old);
}

void release(std::string_view command_text) {
  // A binding's script holds one line per binding added to the event.
  while (!command_text.empty()) {
    const std::size_t end = command_text.find('\n');
    // For "corvane_callback 4", a line break and "corvane_callback 9 %x", this releases 4 and then
    // 9. Lines that are not our commands are passed over.
    if (auto id = id_of_command(command_text.substr(0, end))) release_id(*id);
    if (end == std::string_view::npos) break;
    command_text.remove_prefix(end + 1);
  }
}

void on_destroy(std::string_view window, std::function<void()> fn) {
  // Refused for a missing window, whose destruction would never come to run the action.
  if (!exists(window)) throw Invalid_argument("Tcltk.on_destroy: no window " + std::string(window));
  owner_of(window).on_destroy.push_back(std::move(fn));
}

std::size_t callback_count() { return st().callbacks.size(); }

void report_uncaught(const std::exception& e) {
  std::string line = "Uncaught exception: " + exception_render(e) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report_uncaught(e);
  } catch (...) {
    std::fputs("Uncaught exception: unknown exception\n", stderr);
    std::fflush(stderr);
  }
}

// ---------------------------------------------------------------------------
// Events and waits

void update() { call("update"); }
void update_idletasks() { call("update", "idletasks"); }

void mainloop() {
  // Called only for its check, which throws when `open` has not been called. The loop sleeps until
  // events come and ends with the last main window; the interpreter itself is left for `close`.
  interp();
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void wait_until(const std::function<bool()>& done) {
  interp();
  // Tested before the first event, so a condition that already holds waits for nothing; afterwards
  // it is tested after each event.
  while (!done()) {
    // The wait also ends when the main window goes, so a caller must not take the return as proof
    // that the condition holds.
    if (!is_open()) return;
    Tcl_DoOneEvent(TCL_ALL_EVENTS);
  }
}

void wait_window(std::string_view window) {
  if (!exists(window)) return;
  // Shared with the destroy action, which may stay in the window's record after this call has
  // ended.
  auto gone = std::make_shared<bool>(false);
  on_destroy(window, [gone] { *gone = true; });
  wait_until([gone] { return *gone; });
}

std::string after(int ms, std::function<void()> fn) {
  // Owned by the main window, since a timer has no window of its own.
  std::int64_t id = register_callback(".", [fn = std::move(fn)](const words&) {
    fn();
    return std::string();
  }, true);
  return call("after", ms < 0 ? 0 : ms, command_text(id));
}

void after_cancel(std::string_view id) {
  try {
    // Tcl answers with the script and its kind, so the first word is the callback's command text.
    // A cancelled timer never runs, and so would not release its callback by itself.
    auto info = call_list("after", "info", id);
    if (!info.empty()) release(info[0]);
  } catch (const Tk_error&) {
    // Already run or cancelled.
  }
  // Tcl ignores an id it no longer knows, so this is harmless after the error caught above.
  call("after", "cancel", id);
}

// ---------------------------------------------------------------------------
// Windows

std::string child(std::string_view parent, std::string_view name) {
  std::string p(parent);
  // The main window's path already ends in the separator: "." and "a" give ".a", while ".d" and
  // "ok" give ".d.ok".
  if (p != ".") p += '.';
  p += name;
  return p;
}

std::string new_child(std::string_view parent, std::string_view prefix) {
  state& s = st();
  for (;;) {
    // With the counter at 4, "prompt" in the main window gives ".prompt4", and the next call, for
    // "field" in it, ".prompt4.field5". The path is not reserved: the caller creates the window.
    std::string p = child(parent, std::string(prefix) + std::to_string(s.next_child++));
    if (!exists(p)) return p;
  }
}

bool exists(std::string_view window) { return call_bool("winfo", "exists", window); }

std::string widget_class(std::string_view window) { return call("winfo", "class", window); }

std::vector<std::string> children(std::string_view window) { return call_list("winfo", "children", window); }

std::string toplevel_of(std::string_view window) { return call("winfo", "toplevel", window); }

void destroy(std::string_view window) { call("destroy", window); }

// ---------------------------------------------------------------------------
// External programs

int spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Invalid_argument("Tcltk.spawn_detached");
  // Collects the programs started earlier that have ended since, so they do not remain as zombies.
  Tcl_ReapDetachedProcs();
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings of `argv`, which outlive the call; the cast is needed only
  // because the C interface takes non-const pointers.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  // A session of its own keeps the program out of our terminal's signals, such as an interrupt
  // typed there.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_init(&actions);
  // The program must not read our standard input; its output and error streams stay shared with
  // ours.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Writes out our buffered text first, so that it comes before what the program prints to the
  // same place.
  std::fflush(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH and returns an error number directly, without setting `errno`; 0
  // means it was started, not that it succeeded.
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  Tcl_Pid p = reinterpret_cast<Tcl_Pid>(static_cast<std::intptr_t>(pid));
  // Hands the process over to Tcl, which collects it at a later reaping, so nobody here waits for
  // it.
  Tcl_DetachPids(1, &p);
  return 0;
}

}  // namespace Tcltk
