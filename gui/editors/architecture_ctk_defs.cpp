// Operator, medium and architecture definitions: creating, choosing,
// editing (gates, durations, bus type, code phases) and deleting them, and
// the small windows that show one operator or medium definition.
#include <tuple>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Architecture_ctk {

using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;

namespace {

// The key that names an operator definition's window among the open ones. Opening and closing both
// build it here from the same (library, name) pair, so a window opened for a definition is found
// again when it has to be closed; a local definition has "" as its library.
window_type operator_type(const std::string& library, const std::string& name) {
  return window_type(window_kind::WOperator, {library, name});
}
window_type media_type(const std::string& library, const std::string& name) {
  return window_type(window_kind::WMedia, {library, name});
}

// The help text of a name dialog: the catalogue's text for the key when `ptransl` finds one,
// otherwise the fallback. The key itself is never shown, which is why the fallback is spelled out
// by the callers.
std::string help_or(const std::string& key, const std::string& fallback) {
  return I18n::ptransl(key).value_or(fallback);
}

// The window of a definition: a button bar over a canvas with the
// definition drawn at (30, 30); the pointer over the canvas describes it.
struct definition_window {
  std::string top;
  std::string bar;
  std::string canvas;
};

// Builds the shell that operator and medium definitions share and returns the widget names; the
// caller then adds its buttons and draws the definition. `on_destroy` hangs on the canvas, a child
// of the toplevel, so it runs however the window goes away: Tk destroys the children along with
// their toplevel.
definition_window definition_window_create(Ihm_ctk::main_window& main, const std::string& title,
                                           const info_subject& subject, std::function<void()> on_destroy) {
  definition_window d;
  d.top = Tcltk::new_child(main.frame, "definition");
  Tcltk::call("toplevel", d.top);
  Tcltk::call("wm", "title", d.top, title);
  d.bar = Ihmcommon_ctk::frame_create(d.top);
  d.canvas = Tcltk::child(d.top, "canvas");
  Tcltk::call("canvas", d.canvas);
  Tcltk::call("pack", d.bar, "-fill", "x");
  Tcltk::call("pack", d.canvas, "-fill", "both");
  // The bindings outlive this call, so they hold the address of the main window and a copy of the
  // subject, never the local references. The main window must therefore outlive the definition
  // window.
  Ihm_ctk::main_window* m = &main;
  // Added to the bindings the canvas has.
  Tcltk::call("bind", d.canvas, "<Enter>",
              "+" + Tcltk::binding(d.canvas, [m, subject](const Tcltk::words&) {
                archi_info_change(m->upper_text, subject);
              }));
  // The text for `Info_left` is empty, so leaving the canvas clears what entering it wrote. The
  // leading "+" has Tk append the script; without it an earlier <Leave> binding of the canvas
  // would be replaced.
  Tcltk::call("bind", d.canvas, "<Leave>",
              "+" + Tcltk::binding(d.canvas, [m](const Tcltk::words&) { archi_info_change(m->upper_text, Info_left{}); }));
  Tcltk::on_destroy(d.canvas, std::move(on_destroy));
  return d;
}

// The label is the untranslated text and is translated here, so callers must not translate it
// first. Buttons are packed from the left, hence they stand in the order of the calls.
void add_button(const definition_window& d, const std::string& label, std::function<void()> command) {
  const std::string b = Ihmcommon_ctk::button_create(d.bar, I18n::transl(label), "raised");
  Tcltk::call(b, "configure", "-command", Tcltk::command(b, std::move(command)));
  Tcltk::call("pack", b, "-side", "left");
}

// True for a letter or "_" followed by letters, digits and "_": "comm_1" passes, while "", "1comm"
// and "a-b" do not. The casts to unsigned char matter, since the ctype functions are undefined for
// the negative values a plain char may hold with accented text.
bool is_identifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (const char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

using creator = void (*)(Ihm_ctk::main_window&, const std::optional<bindings_installer>&, const std::string&);

// Shared by the three define dialogs; `create` is one of the `..._create_named` functions, which
// therefore need identical signatures. The answer comes through the callback, so the callback owns
// a copy of the installer and holds the main window by address. An exception that `create` lets
// out goes to the dialog.
void ask_definition_name(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                         const std::string& help, const std::string& title, window_kind kind, creator create) {
  Ihm_ctk::main_window* m = &main;
  Ihmcommon_ctk::ask_for(
      "", help, title, [m, installer, create](const std::string& text) { create(*m, installer, text); }, ".", main,
      window_type(kind));
}

}  // namespace

// ---------------------------------------------------------------------------
// Define, choose and open

std::string check_definition_name(const std::string& text) {
  // Trims both ends: for "  calcul \n" first is 2 and last is 7, so 6 characters are kept. A text
  // of blanks alone gives npos, which must not reach `substr` (it would throw out_of_range); it
  // becomes "" and is refused as no identifier.
  const auto first = text.find_first_not_of(" \t\n");
  const auto last = text.find_last_not_of(" \t\n");
  const std::string name = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  // Unlike the architecture names, nothing may follow the identifier: "a b" is refused as a whole
  // instead of being cut to "a". The message quotes the text as it was typed, blanks included.
  if (!is_identifier(name)) throw Failure(Printf::sprintf(I18n::ftransl("Invalid definition name %s"), text));
  return name;
}

void operator_definition_new(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  ask_definition_name(main, installer, help_or("~syntax operator", "syntax: operator_definition_name"),
                      I18n::transl("Define Operator"), window_kind::WAsk_create_operator,
                      operator_definition_create_named);
}

void media_definition_new(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  ask_definition_name(main, installer, help_or("~syntax medium", "syntax: medium_definition_name"),
                      I18n::transl("Define Medium"), window_kind::WAsk_create_media, media_definition_create_named);
}

// There are two ways to be refused. A malformed name throws from the check, outside the try, and
// so reaches the caller; a `Message_exception` from the model is shown in an error box and the
// function returns normally, with nothing marked as changed and no window opened.
void operator_definition_create_named(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                      const std::string& text) {
  // A name that is no identifier keeps the dialog open: the file would not
  // read back.
  const std::string name = check_definition_name(text);
  try {
    // A new operator starts without gates and with `Loop` as its sole code generation phase; the
    // buttons of its definition window fill in the rest.
    Architecture::operator_definition_create("", name, {}, {}, "", {Types::code_generation_phase::Loop});
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(main, e.msg());
    return;
  }
  // The order counts: the application is marked once the model has accepted the definition, and
  // the window can be built only after that, because `operator_definition_modify` looks the
  // definition up in the model.
  main.changed();
  operator_definition_edit_libname(main, installer, "", name);
  archi_menus_update_all(main);
}

void media_definition_create_named(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                   const std::string& text) {
  const std::string name = check_definition_name(text);
  try {
    // The medium starts as a SAM point to point bus; "Modify type" in its window changes that
    // later. Refusals are handled as for a new operator.
    Architecture::medium_definition_create("", name, Types::bustype::SamPP, {}, "");
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(main, e.msg());
    return;
  }
  main.changed();
  media_definition_edit_libname(main, installer, "", name);
  archi_menus_update_all(main);
}

// The chooser hands back a (library, name) pair, so a definition of a library and a local one with
// the same name stay distinct. The callback copies the installer because it runs after this
// function has returned.
void operator_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  Ihm_ctk::main_window* m = &main;
  Ihmcommon_ctk::choose_libs_defs(
      [m, installer](const std::string& library, const std::string& name) {
        operator_definition_edit_libname(*m, installer, library, name);
      },
      Architecture::operatortypes_list(), I18n::transl("Choose operator to edit") + I18n::transl(":"), ".", main,
      window_type(window_kind::WAsk_edit_operator));
}

void media_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  Ihm_ctk::main_window* m = &main;
  Ihmcommon_ctk::choose_libs_defs(
      [m, installer](const std::string& library, const std::string& name) {
        media_definition_edit_libname(*m, installer, library, name);
      },
      Architecture::mediatypes_list(), I18n::transl("Choose medium to edit") + I18n::transl(":"), ".", main,
      window_type(window_kind::WAsk_edit_media));
}

// The builder captures everything by reference, which holds as long as it runs before
// `generic_window_open` returns; it must not be stored. The toplevel it returns stands for the
// window under the key.
void operator_definition_edit_libname(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                      const std::string& library, const std::string& name) {
  Ihmcommon_ctk::generic_window_open(main, operator_type(library, name),
                                     [&] { return operator_definition_modify(main, library, name, installer); });
}

void media_definition_edit_libname(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                   const std::string& library, const std::string& name) {
  Ihmcommon_ctk::generic_window_open(main, media_type(library, name),
                                     [&] { return media_definition_modify(main, installer, library, name); });
}

std::string operator_definition_modify(Ihm_ctk::main_window& main, const std::string& library,
                                       const std::string& name, const std::optional<bindings_installer>& installer) {
  // The result is dropped on purpose: the lookup comes before the first widget is created, so an
  // exception from it leaves no half-built window behind.
  Application::operatordef(library, name);
  Ihm_ctk::main_window* m = &main;
  // "Definition" takes the place of a reference name, as this window shows the definition itself.
  // `operator_close` is reached in two ways, from here when the canvas is destroyed and from
  // `operator_definition_delete`, so it has to cope with a window that is already on its way out.
  const definition_window d =
      definition_window_create(main, I18n::n8transl("Operator") + " " + Basic::string_of_ref_type(library, name),
                               Info_operator{"Definition", library, name},
                               [m, library, name] { operator_close(*m, library, name); });
  // Copied out of `d` so that the button commands can own the names; `d` is gone by the time a
  // button is pressed.
  const std::string top = d.top, canvas = d.canvas;
  add_button(d, "Modify gates", [m, top, canvas, library, name] { operator_gates_edit(*m, top, canvas, library, name); });
  add_button(d, "Modify durations", [m, top, library, name] { operator_durations_edit(*m, top, library, name); });
  add_button(d, "Modify code generation phases",
             [m, top, library, name] { operator_code_phases_edit(top, *m, library, name); });
  operator_draw_canvas(d.canvas, library, name);
  // Both tests are needed: the optional may be absent, and a present `std::function` may still be
  // empty, in which case calling it would throw bad_function_call.
  if (installer && *installer) (*installer)(d.top);
  return d.top;
}

// The medium counterpart of `operator_definition_modify`, with the same order of steps: lookup,
// shell, buttons, drawing, then the global keys. Mind that the installer comes before the library
// and name here, and after them there.
std::string media_definition_modify(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                    const std::string& library, const std::string& name) {
  Application::mediadef(library, name);
  Ihm_ctk::main_window* m = &main;
  const definition_window d = definition_window_create(main, Basic::banner(), Info_medium_definition{library, name},
                                                       [m, library, name] { media_close(*m, library, name); });
  const std::string top = d.top;
  add_button(d, "Modify type", [m, top, library, name] { media_bustype_edit(*m, top, library, name); });
  add_button(d, "Modify durations", [m, top, library, name] { media_durations_edit(*m, top, library, name); });
  media_draw_canvas(d.canvas, library, name);
  if (installer && *installer) (*installer)(d.top);
  return d.top;
}

void operator_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name) {
  Ihmcommon_ctk::generic_window_close(main, operator_type(library, name));
}

void media_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name) {
  Ihmcommon_ctk::generic_window_close(main, media_type(library, name));
}

// ---------------------------------------------------------------------------
// Gates and durations

std::vector<Types::gate_spec> gates_analyze(Ihm_ctk::main_window& main, const std::string& text) {
  // The pattern takes two identifiers parted by one or more spaces, the medium definition first
  // and the gate second. "SamPointToPoint comm1\n TCP x" gives (SamPointToPoint, comm1) and (TCP,
  // x). A tab or a line break between the two names does not make a pair.
  const auto [matches, warning] =
      Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ ]+\\([a-zA-Z_][a-zA-Z0-9_]*\\)");
  // The warning does not stop the analysis: the pairs that were recognised are still returned, and
  // the caller saves them.
  if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
  std::vector<Types::gate_spec> gates;
  for (const auto& m : matches)
    if (m.size() >= 2) gates.push_back({m[0], m[1]});
  return gates;
}

void operator_gates_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& canvas,
                         const std::string& library, const std::string& name) {
  std::string text;
  // Written in the form `gates_analyze` reads, medium first and one gate per line, so the two must
  // change together.
  for (const auto& g : Application::operatordef(library, name)->gates) text += g.medium_type + " " + g.gate_name + "\n";
  Ihm_ctk::main_window* m = &main;
  // The canvas is passed by name and may no longer exist when the text is applied;
  // `operator_redraw` tests for that before it draws.
  Ihmcommon_ctk::edit([m, canvas, library, name](const std::string& t) { operator_gates_apply(*m, canvas, library, name, t); },
                      window, text, "syntax: medium_definition_name gate_name\n example: SamPointToPoint comm1\n TCP x",
                      Printf::sprintf(I18n::ftransl("Gates of %s"), name) + I18n::transl(":"));
}

void operator_gates_apply(Ihm_ctk::main_window& main, const std::string& canvas, const std::string& library,
                          const std::string& name, const std::string& text) {
  // Marked before the text is read, so the application counts as changed even when the save that
  // follows throws. The save must come before the redraw, which takes the gates from the model.
  main.changed();
  const auto gates = gates_analyze(main, text);
  Architecture::operator_gates_save(library, name, gates);
  operator_redraw(main, canvas, library, name);
}

void operator_redraw(Ihm_ctk::main_window& main, const std::string& canvas, const std::string& library,
                     const std::string& name) {
  if (Tcltk::exists(canvas)) {
    // Drawing adds items at a fixed place, so without clearing the canvas first the old box would
    // stay underneath the new one.
    Tcltk::call(canvas, "delete", "all");
    operator_draw_canvas(canvas, library, name);
  }
  // Walks a copy of the window list, so the loop stays valid if a refresh alters the original. The
  // library is compared along with the name, which leaves a namesake from another library alone,
  // and a reference is refreshed only if the canvas has a vertex for it.
  for (const auto& [w, g] : std::vector(main.archi_windows))
    for (const auto& o : Architecture::architecturename_content(w->library, w->name).operators)
      if (o.definition == Types::name_pair{library, name} && Graph_ctk::exists_vertex(*g, {o.name, vertex_kind::Operator}))
        Graph_ctk::vertex_refresh_graph(*g, {o.name, vertex_kind::Operator});
}

namespace {

// The part common to operators and media: the current durations become the text to edit, the title
// names the definition with its library, and `apply` receives the edited text. What is saved, and
// where, is decided by the caller's `apply`.
void durations_edit(const std::string& window, const std::string& library, const std::string& name,
                    const std::vector<Architecture::duration_entry>& durations, const std::string& bottom,
                    std::function<void(const std::string&)> apply) {
  Ihmcommon_ctk::edit(apply, window, Ihmcommon_ctk::string_of_durations(durations), bottom,
                      Printf::sprintf(I18n::ftransl("Timings of %s"), Basic::string_of_ref_type(library, name)) +
                          I18n::transl(":"));
}

// Besides reading the text, this marks the application changed and shows the warning. The entries
// that could be read are returned even when there is a warning.
std::vector<Architecture::duration_entry> durations_of(Ihm_ctk::main_window& main, const std::string& text) {
  main.changed();
  const auto [entries, warning] = Ihmcommon_ctk::durations_analyze(text);
  if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
  return entries;
}

}  // namespace

void operator_durations_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                             const std::string& name) {
  Ihm_ctk::main_window* m = &main;
  // The durations are read when the dialog opens, whereas the callback keeps only the library and
  // name, so applying goes to the definition the model has under that name at that moment.
  durations_edit(window, library, name, Architecture::operator_definition_name_content(library, name).durations,
                 "syntax: operation_definition_name = duration\n example: calcul = 5\n int/Arit_add = 3\n",
                 [m, library, name](const std::string& t) { operator_durations_apply(*m, library, name, t); });
}

void media_durations_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                          const std::string& name) {
  Ihm_ctk::main_window* m = &main;
  durations_edit(window, library, name, Architecture::medium_definition_name_content(library, name).durations,
                 "syntax: data_type = duration\n example: image = 100\n int = 1",
                 [m, library, name](const std::string& t) { media_durations_apply(*m, library, name, t); });
}

void operator_durations_apply(Ihm_ctk::main_window& main, const std::string& library, const std::string& name,
                              const std::string& text) {
  // `durations_of` is an argument and so is finished before the save starts: changed mark, warning
  // box if there is one, then the save. No redraw follows, in contrast to a change of gates.
  Architecture::operator_durations_save(library, name, durations_of(main, text));
}

void media_durations_apply(Ihm_ctk::main_window& main, const std::string& library, const std::string& name,
                           const std::string& text) {
  Architecture::medium_durations_save(library, name, durations_of(main, text));
}

// ---------------------------------------------------------------------------
// Code phases and bus type

void operator_code_phases_edit(const std::string& window, Ihm_ctk::main_window& main, const std::string& library,
                               const std::string& name) {
  // The dialog gets a reader and a writer instead of a list of phases. The reader looks the
  // definition up at each call, so it returns the phases the model holds then, not those from when
  // the button was pressed.
  Ihmcommon_ctk::code_phases_edit(
      window, main, {Types::code_generation_phase::Init, Types::code_generation_phase::End},
      [library, name] { return Application::operatordef(library, name)->code_phases; },
      [library, name](const std::vector<Types::code_generation_phase>& phases) {
        Architecture::operator_modify_code_phases(library, name, phases);
      });
}

void media_bustype_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                        const std::string& name) {
  Ihm_ctk::main_window* m = &main;
  // The labels must match `string_of_bustype` letter for letter, since its result is given below
  // as the initial value among them. They are left untranslated for the same reason, and a new bus
  // type needs an entry here as well as there.
  const std::vector<std::pair<std::string, Types::bustype>> types{{"SAM Point to Point", Types::bustype::SamPP},
                                                                  {"SAM MultiPoint", Types::bustype::SamMP},
                                                                  {"RAM", Types::bustype::Ram}};
  std::vector<std::string> labels;
  for (const auto& t : types) labels.push_back(t.first);
  Ihmcommon_ctk::options_box(window, Basic::banner(), I18n::transl("Bus Type"),
                             {Ihmcommon_ctk::option{Ihmcommon_ctk::Radio{}, labels,
                                                    string_of_bustype(Application::mediadef(library, name)->bus),
                                                    [m, types, library, name](const std::string& value) {
                                                      // Turns the chosen label back into its bus type:
                                                      // "RAM" leads to `Types::bustype::Ram`. A value that
                                                      // equals none of the labels neither marks the
                                                      // application changed nor touches the medium. The
                                                      // table is captured by value because the dialog may
                                                      // answer after this function has returned.
                                                      for (const auto& [text, bus] : types)
                                                        if (text == value) {
                                                          m->changed();
                                                          Architecture::media_bustype_change(library, name, bus);
                                                        }
                                                    }}},
                             [] {}, [] {});
}

// ---------------------------------------------------------------------------
// Deletions

namespace {

// (reference name, definition library, definition name) of each reference.
template <class Spec>
std::vector<reference_description> described(const std::vector<Spec>& references) {
  // Works for any reference type with a `name` and a (library, name) pair called `definition`.
  // Reducing operators and media to one shape lets `architecture_elt_delete` treat both with the
  // same code; the order of the references is kept.
  std::vector<reference_description> l;
  for (const auto& r : references) l.push_back({r.name, r.definition.first, r.definition.second});
  return l;
}

std::vector<reference_description> operators_of(const Architecture::architecture_content_t& a) {
  return described(a.operators);
}

std::vector<reference_description> media_of(const Architecture::architecture_content_t& a) {
  return described(a.media);
}

}  // namespace

// Takes a name without a library because only local definitions are meant. The selector and the
// vertex kind must agree: an operator and a medium reference may share a name, and the kind tells
// their vertices apart.
void graph_operator_delete(Ihm_ctk::main_window& main, const std::string& name) {
  architecture_elt_delete(main, name, operators_of, vertex_kind::Operator);
}

void graph_media_delete(Ihm_ctk::main_window& main, const std::string& name) {
  architecture_elt_delete(main, name, media_of, vertex_kind::Media);
}

// The model must come last. The vertices to remove are found by listing the references that the
// architectures hold in the model, so with the definition and its references deleted first, the
// open canvases would keep vertices that nothing could find any more.
void operator_definition_delete(Ihm_ctk::main_window& main, const std::string& name) {
  main.changed();
  operator_close(main, "", name);
  graph_operator_delete(main, name);
  Architecture::operator_definition_delete("", name);
}

// Follows the order of the operator deletion for the same reason: `graph_media_delete` still needs
// the model's references to know which vertices to take off the canvases.
void media_definition_delete(Ihm_ctk::main_window& main, const std::string& name) {
  main.changed();
  media_close(main, "", name);
  graph_media_delete(main, name);
  Architecture::media_definition_delete("", name);
}

// ---------------------------------------------------------------------------
// Architecture definitions

void architecture_definition_create(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  ask_definition_name(main, installer, help_or("~syntax architecture", "syntax: architecture_name"),
                      I18n::transl("Define Architecture") + I18n::transl(":"), window_kind::WAsk_create_architecture,
                      architecture_definition_create_named);
}

void architecture_definition_create_named(Ihm_ctk::main_window& main,
                                          const std::optional<bindings_installer>& installer, const std::string& text) {
  // Declared ahead of the try because both are used after it, once the creation has succeeded.
  std::string name, warning;
  try {
    // Takes the identifier that opens the text and keeps going, so "arch1 extra" creates "arch1"
    // and the warning names "extra". Being inside the try, a `Message_exception` from reading the
    // name is shown in an error box just like one from the model, and nothing is opened.
    std::tie(name, warning) = archi_name_of_text(text);
    Architecture::architecture_create("", name, {}, "", {}, {}, Types::Coord2d{200, 200}, "");
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(main, e.msg());
    return;
  }
  main.changed();
  // What the name leaves out is said once the architecture exists.
  if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
  archi_open(main, installer, "", name);
}

// Library architectures can be chosen as well as local ones; `archi_open` raises the window if the
// chosen architecture already has one.
void architecture_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer) {
  Ihm_ctk::main_window* m = &main;
  Ihmcommon_ctk::choose_libs_defs(
      [m, installer](const std::string& library, const std::string& name) { archi_open(*m, installer, library, name); },
      Architecture::architectures_list(), I18n::transl("Choose architecture to edit") + I18n::transl(":"), ".", main,
      window_type(window_kind::WAsk_edit_architecture));
}

void architecture_definition_delete(Ihm_ctk::main_window& main, const std::string& name) {
  main.changed();
  // Closed only when it is open, and before the model drops the architecture, so that no window is
  // left showing something the model no longer has.
  if (find_window(main, "", name)) archi_close(main, "", name);
  Architecture::architecture_delete("", name);
}

}  // namespace Architecture_ctk
