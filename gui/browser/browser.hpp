// The navigation state of a definition-editor window: which definition the
// window shows, which of its condition alternatives, and through which
// chain of references the user reached it.
//
// A browser is in one of three modes:
//   - `Scratch`: nothing is shown;
//   - `Def`: a definition shown directly (opened from the definition list),
//     outside any call chain, with the condition of the alternative shown;
//   - `Path`: a chain of (reference, condition) elements, innermost first,
//     whose last element is always the application's main reference; the
//     definition called by the head reference is shown.
// In `Path` mode the browser also holds the parameter environment built
// along the chain (one frame per element), in which the drawing evaluates
// repetition factors.
//
// The model changes under a browser at any time (edits in any window, undo
// and redo, another application). `update` re-resolves the mode against the
// current application: references by identity along the path from the
// current main reference, a definition shown directly by its current
// library and name, conditions by port and value. A navigation that no
// longer matches the model falls back to `Scratch` without a message.
// Every redraw of an editor window starts with `update_all`, so every
// window follows every change.
//
// Lifetime. Browsers are shared (`create` and `copy` return owning
// handles); the unit's registry of live browsers only observes them. A
// browser leaves the registry through `destroy`, or when nothing owns it
// any more; the navigation bar (gui/browser/browser_view.hpp) destroys its
// browser with its window. A definition shown directly is held by an
// owning handle, so that `update` can read its name even after an undo has
// replaced the application's definitions; the references of a path are
// held by their vertices. The definition that `get_visible_def` returns
// belongs to the application as it was at the latest `update`: callers that
// may run after an undo or a redo update first (a redraw does).
//
//     auto b = Browser::create(app);             // the main level
//     Browser::enter_ref(*b, std::nullopt, r);   // one level down
//     Browser::to_string(*b);                    // "app/filter (main)"
//     Browser::update_all();                     // after any change
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "graphs/env.hpp"

namespace Browser {

using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;

// ---------------------------------------------------------------------------
// Data model

// One element of a path: a reference vertex and the condition of the
// alternative shown in the definition it calls.
struct path_element {
  vertex ref;
  opt_cond cond;
};

struct Scratch {};
struct Def {
  std::shared_ptr<definition> def;
  opt_cond cond;
};
// Never empty; innermost first, the main reference (no condition) last.
struct Path {
  std::vector<path_element> elements;
};
using browse_mode = std::variant<Scratch, Def, Path>;

// The plain tag of a mode.
enum class browse_kind { Scratch, Def, Path };

// A mode with its text, as the window's history keeps it.
struct browse_point {
  browse_mode mode;
  std::string text;
};

struct browser {
  std::int64_t id;  // unique among browsers; the key of the registry
  browse_mode mode;
  Env::env env;
  std::shared_ptr<Napp_v::t> application;
  // Run at the end of every `update`; the navigation bar installs its
  // redraw here. A new browser's does nothing.
  std::function<void()> on_update;
};

// Raised inside `update` when the mode no longer matches the model, and
// caught there.
class Browse_error : public Exception {
 public:
  std::string name() const override { return "Browser.Browse_error"; }
};

// ---------------------------------------------------------------------------
// Creation and the registry

// A new registered browser: `Path` of the main reference with no condition
// and the environment of entering it, or `Scratch` with the empty
// environment when the application has no main reference. A failure to
// evaluate the main reference's arguments propagates (nothing is
// registered then).
std::shared_ptr<browser> create(std::shared_ptr<Napp_v::t> application);
// A new registered browser with a fresh id and the same mode, environment,
// application and `on_update`.
std::shared_ptr<browser> copy(const browser& b);
// Removes the browser from the registry (nothing when it is not there).
void destroy(const browser& b);
// Whether the registry holds a live browser of that id (for checks).
bool is_registered(const browser& b);
// The number of live browsers in the registry (for checks).
std::size_t registered_count();

// Re-resolves the mode against the application (see the header comment),
// then runs `on_update`. A mismatch gives `Scratch` and the empty
// environment. A failure to evaluate the arguments of a reference on the
// path propagates, the browser left as it was and `on_update` not run.
void update(browser& b);
// `update` on every registered browser. When some of them fail, every
// other one is still updated and the first failure is raised at the end.
void update_all();

// ---------------------------------------------------------------------------
// Moves (each changes only the browser; the caller then tells its window
// that the view changed)

// `Path` of the main reference with no condition. The environment is
// emptied first and then becomes that of entering the main reference; when
// the main reference's arguments fail to evaluate, the failure propagates
// and the browser is left at the main level with the empty environment.
// Nothing changes when the application has no main reference.
void home(browser& b);
// Descends into the reference with the condition: in `Path` mode the
// reference becomes the new head and its frame is pushed (a failure to
// evaluate its arguments propagates, the browser unchanged); in `Def` mode
// the reference's definition is shown directly; `Scratch` does not change.
void enter_ref(browser& b, const opt_cond& c, const vertex& r);
// In `Path` mode with at least two elements, drops the head and its frame;
// nothing otherwise.
void leave_to_parent(browser& b);
// `Def` of the definition, with its first condition (none when it has
// none); the environment emptied. The definition must belong to the
// browser's application (Invalid_argument("Browser.browse_def") otherwise).
void browse_def(browser& b, definition& d);
// Replaces the condition of the shown element (`Path`, `Def`).
void change_condition(browser& b, const opt_cond& c);
// `Scratch` with the empty environment.
void set_to_scratch(browser& b);

// ---------------------------------------------------------------------------
// Queries

struct visible_def {
  definition& def;
  opt_cond cond;
};
// The definition and condition shown; Invalid_argument
// ("Browser.get_visible_def") in `Scratch` mode.
visible_def get_visible_def(const browser& b);
browse_kind get_browse_mode(const browser& b);
const Env::env& get_env(const browser& b);
browse_point get_point(const browser& b);
// Sets the mode, then `update`.
void set_point(browser& b, browse_mode mode);
// Sets `on_update`.
void register_view(browser& b, std::function<void()> on_update);

// The mode text: "" for `Scratch`; for `Path` the reference names with their
// condition texts, outermost first, joined with "/", then " (main)"
// ("app/filter#(c = 1) (main)"); for `Def` "[" + class name + "] " + the
// full name + the condition text ("[Function] filters/lowpass"). A
// condition text is "#(" + port name + " = " + value + ")", empty without
// condition.
std::string to_string(const browse_mode& m);
std::string to_string(const browser& b);

// Raises `Browse_error`.
[[noreturn]] void browse_error();
// The mode `Path` [(r, c)].
browse_mode create_from_ref(const opt_cond& c, const vertex& r);

// ---------------------------------------------------------------------------
// Automatic placement

using position = std::pair<std::int64_t, std::int64_t>;
using position_setter = std::function<void(const vertex&, position)>;

// Places the references of the shown body in layers from left to right:
// a reference's successors are the vertices its dependences lead to (none
// for a Delay reference, so that a delay does not push what it feeds to the
// right); layer i stands at x = (i + 1) * sx, and each layer is centred
// vertically on the longest one, its vertices sy apart. The output boundary
// vertex is placed too, in the layer after its last predecessor. When at
// least one vertex was placed, reports the move (`Cor_event::move_done`).
// Nothing in `Scratch` mode. Fails with
// "Browser.autopos: Incoherent condition wrt function implementation" when
// the shown condition does not fit the definition (absent for a conditioned
// one, present for an unconditioned one), with Not_found when it is not
// among the definition's alternatives, and with
// Utils.Math.Integer_overflow when a position is out of range; nothing is
// placed then.
void autopos(const position_setter& set_pos, std::pair<std::int64_t, std::int64_t> spacing, browser& b);

}  // namespace Browser
