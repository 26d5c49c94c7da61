/*
 * Carries out what the user asks for in an editor window, on the definition and condition its
 * browser shows at that moment. An editing action parses the text of a dialog or takes the
 * selected items, changes the model through Syscalls or Definition, gives the new items a position
 * and reports the kind of change. Navigation moves the browser and then sends a view change
 * instead. The clipboard and the state of a dependence being drawn are shared by the windows,
 * while the press point and drag offsets belong to one window. Mouse handlers work in sequences of
 * press, motion and release, and the motion and release steps do nothing without the state the
 * press left.
 */
#include "gui/browser/cvs_callbacks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "application/architecture.hpp"
#include "common/dependency.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/undo_manager.hpp"
#include "files/definition_chk.hpp"
#include "files/error.hpp"
#include "files/nparse_cvn.hpp"
#include "files/syscalls.hpp"
#include "gui/common/prompt.hpp"
#include "gui/browser/code_editor_v7.hpp"
#include "gui/browser/code_phase_win.hpp"
#include "gui/browser/cvs_draw.hpp"
#include "gui/browser/port_order_win.hpp"
#include "gui/common/bubble_ctk.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Cvs_callbacks {

using Basictypes::dependence;
using Basictypes::vertex;
using Cvs_info::cvs_info;

namespace {

// Rounds towards zero, so 12.7 gives 12 and -12.7 gives -12. The canvas answers with doubles while
// positions are kept as whole numbers.
std::int64_t truncated(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

// For changes of what the window looks at, not of the model: callers move the browser first, then
// call this so that listeners find the new view.
void send_view_change(cvs_info& info) { Cor_event::viewchange_done(info.canvas); }

// Asks the browser anew at each call. Dialog callbacks call it when the text is accepted, and so
// act on what the window shows then rather than when the dialog opened.
Browser::visible_def visible(const cvs_info& info) { return Browser::get_visible_def(*info.browser); }

// Goes after the model change and after any new positions are set, so that listeners find both the
// items and their places.
void report(cvs_info& info, Change::change kind) { Cor_event::change_done(*info.application, kind); }

// Shows the reports of a refusal in the window's error panel, after
// emptying it when `clear`.
void show_refusal(cvs_info& info, const Error::Corvane_error& e, bool clear = true) {
  // The superblock extraction passes false, which leaves the messages already in the panel above
  // the refusal.
  if (clear) info.err_printer->clear_screen();
  Error::print_all(*info.err_printer, e.reports());
}

// The panel is emptied even when the list of warnings is empty, so messages of an earlier action
// do not seem to belong to this one.
void show_warnings(cvs_info& info, const std::vector<Error::message>& warnings) {
  info.err_printer->clear_screen();
  Error::print_warnings(*info.err_printer, warnings);
}

// Registers each new item named in `names` and places it from the point,
// 5 pixels right and down from one to the next.
template <class Item>
void place_new(cvs_info& info, const std::vector<Item>& items, const std::vector<std::string>& names,
               Cvs_info::position at, const std::function<std::string(const Item&)>& key_of,
               const std::function<const std::string&(const Item&)>& name_of) {
  // The specs typed by the user give only names, so the created items are found again by name.
  // Placement follows the order of `items`, not the order of the names.
  const std::unordered_set<std::string> wanted(names.begin(), names.end());
  for (const Item& i : items) {
    if (!wanted.contains(name_of(i))) continue;
    // The key function also registers the item in the window. As an argument it runs before the
    // call, so the item is known by the time its position is set.
    Cvs_info::set_vertex_pos(info, key_of(i), at);
    // Only matched items advance the point: from (100, 40) the first goes to (100, 40), the second
    // to (105, 45) and the third to (110, 50).
    at = {at.first + 5, at.second + 5};
  }
}

void place_new_references(cvs_info& info, const std::vector<std::string>& names, Cvs_info::position at) {
  // References belong to a condition, so they are looked up under the one shown. This must run
  // after they were added, or the names match nothing.
  const Browser::visible_def v = visible(info);
  place_new<vertex>(
      info, Definition::get_references(v.cond, v.def), names, at,
      [&](const vertex& r) {
        Cvs_info::register_ref(info, r);
        return Cvs_info::ref_id_str(r);
      },
      [](const vertex& r) -> const std::string& { return Reference::get_name(r); });
}

void place_new_ports(cvs_info& info, const std::vector<std::string>& names, Cvs_info::position at) {
  std::vector<Nport::nport> ports;
  // The ports are gathered into a vector first, so the registering and placing happen after the
  // walk over the definition has ended.
  Definition::iter_ports([&](const Nport::nport& p) { ports.push_back(p); }, visible(info).def);
  place_new<Nport::nport>(
      info, ports, names, at,
      [&](const Nport::nport& p) {
        // The empty first argument marks a port of the shown definition itself, as opposed to a
        // port of one of its references. The key built below must use the same form.
        Cvs_info::register_port(info, std::nullopt, p);
        return Cvs_info::port_id_str(std::nullopt, p);
      },
      [](const Nport::nport& p) -> const std::string& { return Nport::get_name(p); });
}

const Nparse_cvn::interactive_parsers& parsers() { return Nparse_cvn::parsers(); }

}  // namespace

// ---------------------------------------------------------------------------
// Help texts

std::string builtin_help(const std::string& key) {
  // Joins the three parts in a fixed order. For a constant the text is "syntax: definition_name
  // <p1; p2; ...>", then "The parameter list can be omitted." and then "example: cst1 <value>", on
  // three lines.
  const auto definition_help = [](const std::string& form, const std::string& note, const std::string& example) {
    return "syntax: definition_name " + form + "\n" + note + "example: " + example;
  };
  const std::string function_form = "<p1; p2; ...>";
  const std::string function_note = "The parameter list can be omitted.\n";
  if (key == "~syntax reference")
    return "syntax: reference_name <parameters_values> [repetition_factor] period.\n '<parameters_values>' and "
           "'[repetition_factor]' are optional\n example: opn <{1,2};1> [3] 20";
  if (key == "~syntax port")
    return "syntax: port_direction data_type[port_size] prt_name\n '[port_size]' is optional\n example: To add an "
           "integer input port: ? int i\nTo add an array of real output ports: ! float[2] o\nTo add an integer "
           "input/output port: & int io\n To parametrize a port size: ! float[N] o or ! float[|List|] o\nYou may "
           "add several ports: ? int i1 ? int i2 ! int o";
  if (key == "~syntax condition")
    return "syntax: input_prt_name_1=condition_value_1 input_prt_name_2=condition_value_2 ...\n example: x=0 "
           "x=1\n note : 'x' must be the name of an integer input port";
  if (key == "~syntax dependence")
    return "syntax: [src_operation.]output_port -> [dest_operation.]input_port\n example: To add a dependence "
           "between op_add.o and op_sub.a :\n op_add.o -> op_sub.a\n and to add a dependence between port i1 and "
           "op_sub.a:\n i1 -> op_sub.a\n Did you know? You can also create dependences by drag'n pop with middle "
           "button!";
  if (key == "~syntax duration") return "syntax: operator_definition_name = duration\n example: c40 = 2\n u/U = 1";
  if (key == "~syntax description") return "syntax: any string accepted";
  // Every class takes parameter names; the values (a constant's value, a
  // delay's initial values and size) are given by each reference.
  if (key == "~syntax constant") return definition_help(function_form, function_note, "cst1 <value>");
  if (key == "~syntax delay") return definition_help(function_form, function_note, "delay1 <init; size>");
  if (key == "~syntax function" || key == "~syntax sensor" || key == "~syntax actuator")
    return definition_help(function_form, function_note, "operation <M;N;O;P>");
  // An unknown key is a programming error, not bad user input. A new class offered by the
  // definition dialog needs its lower-case key above.
  throw Invalid_argument("Cvs_callbacks.builtin_help: " + key);
}

// A translation wins over the built-in text. An unknown key therefore throws only when no
// translation exists for it either.
std::string help(const std::string& key) {
  if (std::optional<std::string> h = I18n::ptransl(key)) return *h;
  return builtin_help(key);
}

// ---------------------------------------------------------------------------
// Editing dialogs

std::pair<std::string, std::string> title_and_help(const std::string& cls) {
  // The help keys are in lower case while the dialog's choices are capitalised: "Delay" becomes
  // "~syntax delay".
  std::string lower = cls;
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string key = "~syntax " + lower;
  // Title and help come from the same source: with a translated help the title names the class,
  // otherwise a fixed title goes with the built-in text.
  if (std::optional<std::string> h = I18n::ptransl(key)) return {I18n::transl("Define " + cls), *h};
  return {"Name of the new definition", builtin_help(key)};
}

void add_definition(cvs_info& info) {
  // The choice strings serve as labels, as the source of the help key and as the values compared
  // in the callback, so a change to one must be made in all three places.
  Prompt::text_and_choices(
      "", title_and_help, {"Function", "Delay", "Sensor", "Actuator", "Constant"},
      [&info](const std::string& text, const std::string& choice) {
        // The text is parsed before anything else, so a parse failure that throws leaves the
        // application as it was.
        const std::vector<Syscalls::definition_spec> specs = parsers().definition_specs(text);
        Definition::def_class cls;
        if (choice == "Function")
          cls = Definition::Function{};
        else if (choice == "Delay")
          cls = Definition::Delay{{Symbolic::Float{1}, Symbolic::Float{1}}};
        else if (choice == "Sensor")
          cls = Definition::Sensor{};
        else if (choice == "Actuator")
          cls = Definition::Actuator{};
        else if (choice == "Constant")
          cls = Definition::Constant{};
        else
          throw Invalid_argument("add_definition parse_and_delegate");
        // One choice covers the whole text: every definition parsed from it gets the same class.
        Syscalls::add_definition_list(specs, cls, *info.application);
        report(info, Change::change::add_definitions);
      },
      info.toplevel);
}

void remove_definition(cvs_info& info) {
  // Acts on the definition selected in the picker, which need not be the one the window shows.
  Napp_v::remove_def(Def_picker::get_selected_def(*info.def_picker), *info.application);
  report(info, Change::change::delete_definition);
}

void set_as_main(cvs_info& info) {
  try {
    Definition::definition& d = visible(info).def;
    // Whether it has parameters, and its name, are read before the call below changes the
    // application, and kept for the warning.
    const bool with_params = !Definition::get_params(d).empty();
    const std::string name = Definition::get_fq_name(d);
    Syscalls::set_as_main(d, *info.application);
    // The browser moves before the report, so that listeners of the change do not find it at its
    // former place.
    Browser::home(*info.browser);
    report(info, Change::change::set_as_main);
    // Reached only when the definition was accepted. The panel is emptied first so that the
    // warning stands alone.
    if (with_params) {
      info.err_printer->clear_screen();
      info.err_printer->print("Warning: you set as main definition '" + name + "' which expects parameters. " +
                              "Corvane added default value '" + Reference::default_arg_string() +
                              "' for these parameters. Please make " + "sure to change them to apropriate values.");
    }
  } catch (const Error::Corvane_error& e) {
    show_refusal(info, e);
  }
}

// The definition to call is held by reference in the dialog's callback and must live until the
// dialog is done. The position is held by value, as the pointer has moved on by the time the text
// is accepted.
void add_reference_list_internal(cvs_info& info, Cvs_info::position at, Definition::definition& called) {
  const std::string title = I18n::transl("Create Reference") + " to " + Definition::get_name(called) + " at " +
                            Browser::to_string(*info.browser);
  Prompt::small_dialog(
      false, "", help("~syntax reference"), title,
      [&info, &called, at](const std::string& text) {
        const std::vector<Syscalls::reference_spec> specs = parsers().reference_specs(text);
        // The shown definition and condition are read here, on acceptance, and the new references
        // belong to that condition alone.
        const Browser::visible_def v = visible(info);
        Syscalls::add_reference_list(specs, called, v.cond, v.def);
        // The names are the only link from the typed specs to the references just created, and
        // placing needs them.
        std::vector<std::string> names;
        for (const auto& s : specs) names.push_back(s.name);
        place_new_references(info, names, at);
        report(info, Change::change::add_references);
      },
      info.toplevel);
}

void add_port_list(cvs_info& info, Cvs_info::position at) {
  // Unlike references, ports belong to the definition as a whole, so the condition shown plays no
  // part here. The position is that of the request, kept by value.
  Prompt::small_dialog(
      false, "", help("~syntax port"), I18n::transl("Create Port") + ":",
      [&info, at](const std::string& text) {
        const std::vector<Syscalls::port_spec> specs = parsers().port_specs(text);
        Syscalls::add_port_list(specs, visible(info).def);
        std::vector<std::string> names;
        for (const auto& s : specs) names.push_back(s.name);
        place_new_ports(info, names, at);
        report(info, Change::change::add_ports);
      },
      info.toplevel);
}

void add_condition_list(cvs_info& info) {
  Prompt::small_dialog(
      false, "", help("~syntax condition"), I18n::transl("Create Condition") + ":",
      [&info](const std::string& text) {
        // Adds to the definition without moving the browser: the window keeps the condition it was
        // showing.
        Syscalls::add_condition_list(parsers().condition_specs(text), visible(info).def);
        report(info, Change::change::add_condition);
      },
      info.toplevel);
}

void delete_condition(cvs_info& info) {
  const Browser::visible_def v = visible(info);
  // Without a condition on show there is nothing to delete, and no change is reported.
  if (!v.cond) return;
  const Cond::cond shown = *v.cond;
  // The neighbour has to be asked for while the shown condition is still in the definition.
  const Definition::opt_cond next = Definition::next_condition(shown, v.def);
  // The browser leaves the condition before it is removed; in the other order it would for a
  // moment point at one that no longer exists.
  Browser::change_condition(*info.browser, next);
  Definition::remove_condition(shown, v.def);
  report(info, Change::change::delete_condition);
}

void add_dependence(cvs_info& info) {
  Prompt::small_dialog(
      false, "", help("~syntax dependence"), I18n::transl("Create Dependence"),
      [&info](const std::string& text) {
        const auto [src, dst] = parsers().dependence_spec(text);
        const Browser::visible_def v = visible(info);
        // A typed dependence is given the Data class. The other classes are chosen in
        // `drop_port_line`, from the ports at the two ends. Warnings do not prevent the dependence
        // from being added, so the change is reported after them.
        const std::vector<Error::message> warnings =
            Syscalls::add_dependence_from_spec(src, dst, Nport::nport_class::Data, v.cond, v.def);
        show_warnings(info, warnings);
        report(info, Change::change::add_dependence);
      },
      info.toplevel);
}

void edit_durations(cvs_info& info) {
  const Definition::definition& d = visible(info).def;
  // The library and name identify the definition both in the operators' duration tables and later
  // in the callback.
  const Types::name_pair key{Definition::get_lib(d), Definition::get_name(d)};
  std::vector<Architecture::duration_entry> entries;
  // Durations are stored per operator, not per definition, so every operator's table is searched
  // for this definition. With no match the dialog opens on an empty list of entries.
  for (const Types::name_pair& op : Architecture::operatortypes_list())
    for (const auto& [def, duration] : Architecture::operator_definition_name_content(op.first, op.second).durations)
      if (def == key) entries.emplace_back(op, duration);
  const std::string title =
      Printf::sprintf(I18n::ftransl("Timings of %s"), Definition::get_fq_name(d)) + I18n::transl(":");
  // The callback keeps the name pair rather than a reference and looks the definition up again on
  // acceptance, as the object itself may have been replaced in between.
  Prompt::big_dialog(
      true, Ihmcommon_ctk::string_of_durations(entries), help("~syntax duration"), title,
      [&info, key](const std::string& text) {
        const std::vector<Syscalls::duration_spec> durations = parsers().duration_specs(text);
        Syscalls::set_durations_for_def(Napp_v::find_def(key.first, key.second, *info.application), durations);
        // Durations are held outside the undo history, and the report carries the kind `none`.
        report(info, Change::change::none);
      },
      info.toplevel);
}

void edit_def_description(cvs_info& info) {
  const Definition::definition& d = visible(info).def;
  const Types::name_pair key{Definition::get_lib(d), Definition::get_name(d)};
  // As for durations, the definition is found again by library and name when the text is accepted,
  // instead of being held by reference.
  Prompt::small_dialog(
      false, Definition::get_description(d), help("~syntax description"), I18n::transl("Description"),
      [&info, key](const std::string& text) {
        Definition::set_description(text, Napp_v::find_def(key.first, key.second, *info.application));
        report(info, Change::change::edit_definition_description_in_canvas);
      },
      info.toplevel);
}

void edit_ref_description(cvs_info& info, const vertex& r) {
  // The callback holds its own copy of the vertex, so it does not depend on the caller's reference
  // staying alive.
  Prompt::small_dialog(
      false, Reference::get_description(r), help("~syntax description"), I18n::transl("Description"),
      [&info, r](const std::string& text) {
        Reference::set_description(text, r);
        report(info, Change::change::edit_reference_description);
      },
      info.toplevel);
}

// ---------------------------------------------------------------------------
// Selection editing

definition_clipboard& clipboard() {
  // One clipboard for the whole program, made at the first call. Items copied in one window can
  // thus be pasted in another, which is why `paste_at` has to check that it knows their positions.
  static definition_clipboard c;
  return c;
}

bool is_clipboard_empty() {
  const definition_clipboard& c = clipboard();
  // The lists of called definitions need no test: `copy` fills them entry by entry from the
  // references.
  return c.ports.empty() && c.refs.empty() && c.deps.empty();
}

namespace {

// The rules of removing the ports and references, checked before anything
// is removed: a refusal of the second step must not leave the first done.
void check_removal(const Cvs_info::partition& items, const Definition::opt_cond& c, const Definition::definition& d) {
  // Only preconditions run here and the definition is const, so a refusal leaves it whole. Callers
  // catch the Corvane_error and show its reports.
  Error::check([&] {
    for (const Nport::nport& p : items.ports) Definition_chk::Pre::remove_port(p, d);
    Definition_chk::Pre::remove_references(items.refs, c, d);
  });
}

// Removes the items (checked already); the conditions go with the
// conditioning port.
void remove_items(cvs_info& info, const Cvs_info::partition& items, const Definition::opt_cond& c,
                  Definition::definition& d) {
  // Both facts are read before the removal, since afterwards the conditioning port is no longer
  // there to be asked about.
  const bool conditioned = Definition::is_conditioning(d);
  const bool conditioning_removed =
      conditioned && std::any_of(items.ports.begin(), items.ports.end(),
                                 [&](const Nport::nport& p) { return Definition::is_conditioning_port(p, d); });
  // Ports and references go first and take their own dependences with them, which decides what is
  // left for the filter below.
  Syscalls::remove_port_list(items.ports, d);
  Syscalls::remove_reference_list(items.refs, c, d);
  // The dependences of the removed items went with them.
  std::vector<vertex> gone = items.refs;
  std::vector<dependence> deps;
  // Fetched after the removals, so that the graph tested below is the present one.
  const Definition::def_body& body = Definition::get_impl(c, d);
  // Keeps the selected dependences that still exist. With A, A -> B and C -> D selected, A -> B
  // went with A, so only C -> D is left to remove here; asking for A -> B again would name a
  // missing edge.
  for (const dependence& e : items.deps)
    if (body.get_graph().mem_edge_e(e) && Definition::mem_dependence(e, c, d)) deps.push_back(e);
  Definition::remove_dependence_list(deps, c, d);
  // Tested again because the conditions matter only if the definition still has them after the
  // port is gone.
  if (conditioning_removed && Definition::is_conditioning(d)) {
    for (const Cond::cond& other : Definition::get_conditions(d))
      if (!c || !(other == *c)) Definition::remove_condition(other, d);
    // The shown condition goes last, and the browser then turns to showing none, as no condition
    // is left.
    if (c) Definition::remove_condition(*c, d);
    Browser::change_condition(*info.browser, std::nullopt);
  }
}

}  // namespace

// Returns true only when the items were removed; an empty selection, a "no" from the user and a
// refused check all give false with the definition unchanged. With `report_change` false the
// caller has to report the change itself.
bool delete_selection_internal(bool report_change, cvs_info& info) {
  if (Cvs_info::is_selection_empty(info)) return false;
  const Cvs_info::partition items = Cvs_info::partition_selected_items(info);
  const Browser::visible_def v = visible(info);
  // The question stands last in the condition, so it is asked only when the definition is
  // conditioned and its conditioning port is selected.
  if (Definition::is_conditioning(v.def) &&
      std::any_of(items.ports.begin(), items.ports.end(),
                  [&](const Nport::nport& p) { return Definition::is_conditioning_port(p, v.def); }) &&
      !Prompt::confirmation_dialog("You are about to remove the conditioning port.\n"
                                   "               Removing it will also remove all conditions of the current\n"
                                   "               definition. Are you sure you really want to do that?",
                                   info.toplevel))
    return false;
  try {
    // The whole removal is checked before its first step, as `remove_items` relies on this and
    // does not undo a step already done.
    check_removal(items, v.cond, v.def);
  } catch (const Error::Corvane_error& e) {
    show_refusal(info, e);
    return false;
  }
  remove_items(info, items, v.cond, v.def);
  // The selected items no longer exist, so the selection is dropped before listeners of the report
  // can look at it.
  Cvs_info::unselect_all(info);
  if (report_change) report(info, Change::change::delete_selection);
  return true;
}

void copy(cvs_info& info) {
  // An empty selection leaves the clipboard's former content in place.
  if (Cvs_info::is_selection_empty(info)) return;
  Cvs_info::partition items = Cvs_info::partition_selected_items_and_filter_edges(info);
  definition_clipboard c{std::move(items.ports), std::move(items.refs), std::move(items.deps), {}, {}};
  // Each reference gets one entry in `called` and one in `keep`, at its own index. The name serves
  // to find the definition at paste time; the shared pointer keeps the present object alive and
  // lets the paste tell whether it was replaced.
  for (const vertex& r : c.refs) {
    const Definition::definition& d = Reference::get_def(r);
    c.called.emplace_back(Definition::get_lib(d), Definition::get_name(d));
    c.keep.push_back(info.application->get_content().defs.find_opt(c.called.back().first, c.called.back().second));
  }
  // The new content is complete before it replaces the old one in a single step.
  clipboard() = std::move(c);
}

namespace {

// The clipboard's references and dependences calling the definitions of the
// application as it is now (see `definition_clipboard`): a reference whose
// definition was replaced is copied onto the current one, and the
// dependences follow; `original` gives each reference's clipboard id.
// Not_found when a definition or a port is no longer there.
struct current_items {
  std::vector<vertex> refs;
  std::vector<dependence> deps;
  std::unordered_map<std::int64_t, std::int64_t> original;
};
current_items current_clipboard(cvs_info& info, const definition_clipboard& c) {
  current_items out;
  // Maps the id of a clipboard reference to its replacement, and holds only the references that
  // were replaced. The dependences are redirected through it afterwards, so the references must be
  // handled first.
  std::unordered_map<std::int64_t, vertex> moved;
  for (std::size_t i = 0; i < c.refs.size(); ++i) {
    if (i >= c.called.size()) {  // filled without its definitions: taken as it is
      out.original.emplace(Basictypes::get_id(c.refs[i]), Basictypes::get_id(c.refs[i]));
      out.refs.push_back(c.refs[i]);
      continue;
    }
    // Looked up by library and name: a definition renamed since the copy is not found under its
    // old name, and the paste is given up.
    const std::shared_ptr<Definition::definition> now =
        info.application->get_content().defs.find_opt(c.called[i].first, c.called[i].second);
    if (!now) throw Not_found();
    vertex r = c.refs[i];
    // Compares the objects, not their contents. The same object means the reference is still good
    // as it is; another object under the same name means the definition was replaced since the
    // copy.
    if (now != c.keep[i]) {
      r = Reference::create_with({.def = now.get()}, c.refs[i]);
      moved.emplace(Basictypes::get_id(c.refs[i]), r);
    }
    // Goes from the present id back to the clipboard id, because `paste_at` knows the positions by
    // clipboard id. An unreplaced reference maps to itself.
    out.original.emplace(Basictypes::get_id(r), Basictypes::get_id(c.refs[i]));
    out.refs.push_back(r);
  }
  for (const dependence& e : c.deps) {
    // An end on a port of the definition itself, or on a reference that was not replaced, is kept.
    // Otherwise the vertex becomes the replacement and the port is the one with the same id in the
    // current definition.
    const auto end_now = [&](const vertex& v, const Nport::nport& p) -> Basictypes::end {
      // Only a call has an entry to look for; other vertices are sent straight to the "not
      // replaced" case.
      const auto it = v.is_call() ? moved.find(Basictypes::get_id(v)) : moved.end();
      if (it == moved.end()) return {v, p};
      const std::int64_t id = Nport::get_id(p);
      return {it->second,
              Definition::find_port([id](const Nport::nport& q) { return Nport::get_id(q) == id; },
                                    Reference::get_def(it->second))};
    };
    // Dependences are rebuilt with their class kept, so both ends agree with the references in
    // `refs`.
    out.deps.push_back(Dependency::create(end_now(e.src, e.label.src), e.label.cls, end_now(e.dst, e.label.dst)));
  }
  return out;
}

}  // namespace

void cut(cvs_info& info) {
  // The copy comes first, as the deletion empties the selection. If the deletion is refused or
  // declined, the clipboard still holds the copied items.
  copy(info);
  delete_selection_internal(true, info);
}

void paste(cvs_info& info) { paste_at(info, Cvs_info::get_canvas_pointer_pos(info)); }

void paste_at(cvs_info& info, Cvs_info::position at) {
  // Works on a copy, so that the content stays the same through the whole paste whatever happens
  // to the shared clipboard.
  const definition_clipboard c = clipboard();
  // The origin of the clipboard's items; an item this window never drew
  // has no position here, and nothing is pasted.
  std::int64_t ox = std::numeric_limits<std::int64_t>::max(), oy = ox;
  // Positions are read for the clipboard's own items, before any reference is replaced, since the
  // window knows them under those ids.
  std::unordered_map<std::int64_t, Cvs_info::position> ref_pos, port_pos;
  try {
    // The origin is the smallest x and the smallest y, which may come from two items. Items at
    // (40, 30) and (90, 20) give the origin (40, 20); pasted at (200, 100) they land at (200, 110)
    // and (250, 100), keeping their layout.
    for (const vertex& r : c.refs) {
      const Cvs_info::position p = Cvs_info::get_vertex_pos(info, Cvs_info::ref_id_str(r));
      ref_pos[Basictypes::get_id(r)] = p;
      ox = std::min(ox, p.first);
      oy = std::min(oy, p.second);
    }
    for (const Nport::nport& q : c.ports) {
      const Cvs_info::position p = Cvs_info::get_vertex_pos(info, Cvs_info::port_id_str(std::nullopt, q));
      port_pos[Nport::get_id(q)] = p;
      ox = std::min(ox, p.first);
      oy = std::min(oy, p.second);
    }
  } catch (const Not_found&) {
    // Nothing has been changed in the model yet, so giving up here needs no repair.
    info.err_printer->clear_screen();
    info.err_printer->print(
        "Nothing pasted: the clipboard holds items that were copied in another window from a definition this "
        "window has not shown.\n");
    return;
  }
  current_items items;
  try {
    // Brings the references and dependences up to date before the copy, so a definition or port
    // that has gone stops the paste while the model is still untouched.
    items = current_clipboard(info, c);
  } catch (const Not_found&) {
    info.err_printer->clear_screen();
    info.err_printer->print(
        "Nothing pasted: the clipboard holds references to definitions or ports that are no longer in the "
        "application.\n");
    return;
  }
  try {
    const Browser::visible_def v = visible(info);
    // The maps lead from each item handed in to its copy in the shown definition, which is what
    // allows the positions to be carried over.
    const Syscalls::copy_maps maps = Syscalls::copy_subgraph(c.ports, items.refs, items.deps, v.cond, v.def);
    maps.refs.iter([&](const vertex& old, const vertex& fresh) {
      // Two lookups: the id of the reference handed to the copy gives its clipboard id, and that
      // gives the position saved above.
      const Cvs_info::position p = ref_pos.at(items.original.at(Basictypes::get_id(old)));
      Cvs_info::register_ref(info, fresh);
      Cvs_info::set_vertex_pos(info, Cvs_info::ref_id_str(fresh), {p.first - ox + at.first, p.second - oy + at.second});
    });
    maps.ports.iter([&](const Nport::nport& old, const Nport::nport& fresh) {
      // Ports are handed over unreplaced, so their own ids find the saved positions directly.
      const Cvs_info::position p = port_pos.at(Nport::get_id(old));
      Cvs_info::register_port(info, std::nullopt, fresh);
      Cvs_info::set_vertex_pos(info, Cvs_info::port_id_str(std::nullopt, fresh),
                               {p.first - ox + at.first, p.second - oy + at.second});
    });
    // Sent once the copies are registered and placed, so that a redraw finds their positions.
    report(info, Change::change::paste);
  } catch (const Error::Corvane_error& e) {
    show_refusal(info, e);
  }
}

void make_super_bloc_from_selection(cvs_info& info) {
  if (Cvs_info::is_selection_empty(info)) return;
  const Browser::visible_def v = visible(info);
  // The filtered items are what is extracted, whereas the check and the final deletion below use
  // the full selection.
  const Cvs_info::partition items = Cvs_info::partition_selected_items_and_filter_edges(info);
  const auto [x1, y1, x2, y2] = Cvs_info::get_selection_bounding_box(info);
  // The middle of the selection's box, where the new reference will stand: a box from (100, 40) to
  // (300, 140) gives (200, 90).
  const Cvs_info::position centre{x1 + (x2 - x1) / 2, y1 + (y2 - y1) / 2};
  try {
    // The final deletion is checked before the extraction changes anything.
    check_removal(Cvs_info::partition_selected_items(info), v.cond, v.def);
    const Syscalls::superblock sb =
        Syscalls::make_super_bloc(items.ports, items.refs, items.deps, v.cond, v.def, Types::Coord2d{centre.first, centre.second},
                                  *info.application);
    const std::int64_t n_in = sb.inputs.cardinal(), n_out = sb.outputs.cardinal(), h = y2 - y1;
    // Shares the height of the selection among the ports, at least 5 pixels apart. A height of 100
    // with 4 inputs gives 25, while a height of 10 gives 2, raised to 5. The inner maximum avoids
    // a division by zero when there are no ports.
    const std::int64_t in_step = std::max<std::int64_t>(h / std::max<std::int64_t>(n_in, 1), 5);
    const std::int64_t out_step = std::max<std::int64_t>(h / std::max<std::int64_t>(n_out, 1), 5);
    Cvs_info::register_ref(info, sb.reference);
    Cvs_info::set_vertex_pos(info, Cvs_info::ref_id_str(sb.reference), centre);
    // The copies take the places of their originals, so the superblock opens with the same layout.
    // This has to precede the removal, while the originals are still known to the window.
    sb.maps.refs.iter([&](const vertex& old, const vertex& fresh) {
      const Cvs_info::position p = Cvs_info::get_vertex_pos(info, Cvs_info::ref_id_str(old));
      Cvs_info::register_ref(info, fresh);
      Cvs_info::set_vertex_pos(info, Cvs_info::ref_id_str(fresh), p);
    });
    sb.maps.ports.iter([&](const Nport::nport& old, const Nport::nport& fresh) {
      const Cvs_info::position p = Cvs_info::get_vertex_pos(info, Cvs_info::port_id_str(std::nullopt, old));
      Cvs_info::register_port(info, std::nullopt, fresh);
      Cvs_info::set_vertex_pos(info, Cvs_info::port_id_str(std::nullopt, fresh), p);
    });
    // Sets ports in a column from half a step below the top of the box. With a top of 40 and a
    // step of 25 they stand at 52, 77, 102 and so on.
    const auto column = [&](const Nport::Set& ports, std::int64_t x, std::int64_t step) {
      std::int64_t y = y1 + step / 2;
      for (const Nport::nport& p : ports) {
        Cvs_info::register_port(info, std::nullopt, p);
        Cvs_info::set_vertex_pos(info, Cvs_info::port_id_str(std::nullopt, p), {x, y});
        y += step;
      }
    };
    // Inputs go to the left of the former selection and outputs to the right, outside the box of
    // the copied items.
    column(sb.inputs, x1 - 60, in_step);
    column(sb.outputs, x2 + 30, out_step);
    // The originals go last, after their positions were copied. They passed `check_removal` before
    // the extraction began.
    remove_items(info, Cvs_info::partition_selected_items(info), v.cond, v.def);
    Cvs_info::unselect_all(info);
    report(info, Change::change::extract_as_superblock);
  } catch (const Error::Corvane_error& e) {
    // The panel is not emptied, so the refusal is added below what it already shows.
    show_refusal(info, e, false);
  }
}

// ---------------------------------------------------------------------------
// Dependence drawing

namespace {

// The line is an item of the canvas where the drag started.
struct port_drag_state {
  // The source port's tag and the line's item id stay set after a drop. Whether a drag is under
  // way is told by `drawing_dependence`, which looks for the line on its canvas.
  std::optional<std::string> source;
  std::optional<std::string> line;
  std::string canvas;
};
port_drag_state& port_drag() {
  // A single state for all windows, as one pointer can draw one line at a time.
  static port_drag_state s;
  return s;
}

}  // namespace

void start_port_drag(cvs_info& info, const pointer&) {
  const std::string key = Cvs_info::find_port_tag(info);
  // The tag names the port, but the line has to start at the port's handle, a separate canvas item
  // found through the same key.
  const std::vector<std::int64_t> corners =
      Cvs_info::canvas_coords_get(info, Cvs_info::handle_id_tag(Cvs_info::strip_prefix(key)));
  const auto [x, y] = Cvs_info::edge_anchor_pos(info, Cvs_info::side::Source, corners);
  port_drag().source = key;
  port_drag().canvas = info.canvas;
  // The line starts with both ends at the source's anchor, and the canvas returns the item id that
  // the later steps use to move and delete it.
  port_drag().line = Tcltk::call(info.canvas, "create", "line", x, y, x, y, "-arrow", "last");
}

void drag_port_line(cvs_info& info, const pointer& e) {
  // Motion may be reported when no line is being drawn in this window; the test also ensures that
  // the line's id is set before it is used.
  if (!drawing_dependence(info)) return;
  const auto [x, y] = canvas_pos(info, e);
  const std::vector<std::int64_t> c = Cvs_info::canvas_coords_get(info, *port_drag().line);
  // A line with two points has four coordinates; anything else means there is no usable line to
  // stretch.
  if (c.size() != 4) return;
  // The first point is put back as it was, so only the arrow's end follows the pointer.
  Tcltk::call(info.canvas, "coords", *port_drag().line, c[0], c[1], x, y);
}

void drop_port_line(cvs_info& info, const pointer& e) {
  const auto [x, y] = canvas_pos(info, e);
  if (!drawing_dependence(info)) return;
  // Deleted before the search: the line ends under the pointer and would otherwise be the closest
  // item itself. It also ends the drag, whatever comes of the drop.
  Tcltk::call(info.canvas, "delete", *port_drag().line);
  // The canvas sets no distance limit here, so a drop beside a port can still reach it.
  const std::vector<std::string> closest = Tcltk::call_list(info.canvas, "find", "closest", x, y);
  if (closest.empty()) return;
  std::pair<vertex, Nport::nport> src, dst;
  try {
    src = Cvs_info::parse_port_tag(info, *port_drag().source);
    dst = Cvs_info::parse_port_tag(info, Cvs_info::find_port_tag(info, closest.front()));
  } catch (const Not_found&) {
    return;  // not dropped on a port of this definition
  }
  // Two precedence ports make a Precedence dependence. Two ports of the same reference make a loop
  // or a plain dependence, which only the user can tell. Any other pair is Data.
  Nport::nport_class cls = Nport::nport_class::Data;
  if (Nport::is_precedence(src.second) && Nport::is_precedence(dst.second)) {
    cls = Nport::nport_class::Precedence;
  } else if (src.first.is_call() && src.first == dst.first) {
    // The choice "StrongData" is turned into the Data class.
    const std::optional<Nport::nport_class> chosen = Prompt::choice_dialog(
        "Choose edge type",
        "Do you want to make a loop?\n"
        "                        If yes then choose Iterate below\n"
        "                        else choose StrongData.\n"
        "                        Please note that you have to specify\n"
        "                        a repetition factor too for the loop\n"
        "                        to have more than one iteration.",
        {"Iterate", "StrongData"},
        [](const std::string& c) { return c == "Iterate" ? Nport::nport_class::Iterate : Nport::nport_class::Data; },
        info.toplevel);
    // Closing the question without a choice gives up the dependence; the line is already gone.
    if (!chosen) return;
    cls = *chosen;
  }
  try {
    const Browser::visible_def v = visible(info);
    const dependence d = Dependency::create(src, cls, dst);
    // Refused dependences throw and are shown by the handler below, while accepted ones may still
    // come with warnings.
    show_warnings(info, Syscalls::add_dependence(d, v.cond, v.def));
    report(info, Change::change::add_dependence);
  } catch (const Error::Corvane_error& err) {
    show_refusal(info, err);
  }
}

Cvs_info::position canvas_pos(const cvs_info& info, const pointer& e) {
  // Events give coordinates within the visible window, while items are placed on the scrolled
  // canvas. With the canvas scrolled 200 pixels to the right, a pointer at x = 30 is at 230.
  return {truncated(Tcltk::call_double(info.canvas, "canvasx", e.x)),
          truncated(Tcltk::call_double(info.canvas, "canvasy", e.y))};
}

// ---------------------------------------------------------------------------
// Selection and moves

bool drawing_dependence(const cvs_info& info) {
  // The canvas is compared because the drag state is shared and an item id has a meaning only on
  // its own canvas. The last test makes the drag end as soon as the line is deleted.
  return port_drag().line && port_drag().canvas == info.canvas &&
         !Tcltk::call_list(info.canvas, "find", "withtag", *port_drag().line).empty();
}

void select_init(cvs_info& info, bool extend, const pointer& e) {
  const auto [x, y] = canvas_pos(info, e);
  // The press point is the fixed corner of the selection rectangle and also the start from which
  // `move_selection` measures its threshold.
  info.press_x = x;
  info.press_y = y;
  // An area of a single point finds the items under the pointer, listed from the lowest to the
  // topmost, so the last one is what the user sees there.
  const std::vector<std::string> hits = Tcltk::call_list(info.canvas, "find", "overlapping", x, y, x, y);
  if (!hits.empty()) {
    // Extending adds to the selection. A plain press on an unselected item selects it alone, but a
    // press on a selected one changes nothing, so that a whole group can be dragged by any of its
    // items.
    if (extend)
      Cvs_info::select(info, false, x, y, x, y);
    else if (!Cvs_info::is_selected(info, hits.back()))
      Cvs_info::select(info, true, x, y, x, y);
    return;
  }
  // A press on empty canvas starts a rectangle. One left from before is deleted first, as the
  // later steps expect the tag to name a single item.
  Tcltk::call(info.canvas, "delete", Cvs_info::selection_rect_tag);
  Tcltk::call(info.canvas, "create", "rectangle", x, y, x, y, "-tags", Cvs_info::selection_rect_tag);
}

void select_drag(cvs_info& info, const pointer& e) {
  // No rectangle means that the press was on an item, and the motion is then a matter for
  // `move_selection`.
  if (Tcltk::call_list(info.canvas, "find", "withtag", Cvs_info::selection_rect_tag).empty()) return;
  const auto [x, y] = canvas_pos(info, e);
  // Ordering the corners allows a drag in any direction: a press at (100, 100) and a pointer at
  // (60, 130) give the rectangle 60, 100, 100, 130.
  Tcltk::call(info.canvas, "coords", Cvs_info::selection_rect_tag, std::min(info.press_x, x),
              std::min(info.press_y, y), std::max(info.press_x, x), std::max(info.press_y, y));
}

void select_done(cvs_info& info, bool extend, const pointer&) {
  const std::vector<std::string> c = Tcltk::call_list(info.canvas, "coords", Cvs_info::selection_rect_tag);
  // Without a rectangle the canvas returns no coordinates, and the release leaves the selection as
  // the press set it.
  if (c.size() != 4) return;
  // The rectangle goes before the area is searched, so that it cannot be found among the items to
  // select. Its coordinates were read above.
  Tcltk::call(info.canvas, "delete", Cvs_info::selection_rect_tag);
  Cvs_info::select(info, !extend, truncated(Tcltk::to_double(c[0])), truncated(Tcltk::to_double(c[1])),
                   truncated(Tcltk::to_double(c[2])), truncated(Tcltk::to_double(c[3])));
}

void move_selection(cvs_info& info, const pointer& e) {
  // "current" is the canvas's own tag for the item under the pointer. A dependence being drawn
  // takes precedence over moving.
  if (!Cvs_info::is_selected(info, "current") || drawing_dependence(info)) return;
  const auto [x, y] = canvas_pos(info, e);
  // Both values are set once a move has begun; later steps are then measured from the previous
  // one. Until then the pointer must leave the press point by more than 4 pixels on one axis, so a
  // shaky click moves nothing. From a press at x = 100, 103 is ignored, 106 moves by 6 and 110 by
  // 4 more.
  if (info.drag_x && info.drag_y) {
    Cvs_info::move_selection(info, x - *info.drag_x, y - *info.drag_y);
  } else if (std::llabs(x - info.press_x) > 4 || std::llabs(y - info.press_y) > 4) {
    Cvs_info::move_selection(info, x - info.press_x, y - info.press_y);
  } else {
    return;
  }
  info.drag_x = x;
  info.drag_y = y;
  info.moving = true;
  // Items may have been moved beyond the area that can be scrolled to.
  Cvs_draw::update_scrollregion(info);
}

void move_done(cvs_info& info) {
  // A click that moved nothing sends no event. The resets below run in both cases, so that the
  // next drag starts again with the threshold.
  if (info.moving) Cor_event::move_done();
  info.moving = false;
  info.drag_x.reset();
  info.drag_y.reset();
}

// ---------------------------------------------------------------------------
// Undo and redo

namespace {

// A snapshot brings back the changed flag the application had when it was
// taken; the application is changed exactly when it is away from the state
// last read or saved.
void settle_changed(Napp_v::t& app) {
  const UndoManager::undo_manager& m = UndoManager::get();
  // An application the undo manager does not know has no save point to compare with, so its flag
  // is left alone.
  if (!UndoManager::is_registered(app, m)) return;
  // After a save and one edit, an undo returns to the save point and clears the flag; a further
  // undo goes past it and sets the flag again.
  if (UndoManager::at_save_point(app, m))
    Napp_v::set_uptodate(app);
  else
    Napp_v::set_changed(app);
}

// Undo and redo put back the definitions of another state, under the names
// they had there. The operators' durations, held by name in the application
// model outside the undo history, follow each definition whose name the
// step changed (its id stays).
void restoring_names(cvs_info& info, void (*step)(UndoManager::undo_manager&)) {
  // Names are copied by definition id before the step, because the step replaces the definitions
  // and their old names could not be read afterwards.
  std::unordered_map<std::int64_t, std::string> before;
  Napp_v::iter_def([&](Definition::definition& d) { before.emplace(d.header.id, d.header.name); }, *info.application);
  step(UndoManager::get());
  Napp_v::iter_def(
      [&](Definition::definition& d) {
        const auto it = before.find(d.header.id);
        // Definitions found on one side only have no rename to follow. If undo turns the name "g"
        // of a definition back into "f", its durations are moved from "g" to "f".
        if (it != before.end() && it->second != d.header.name)
          Architecture::operator_durations_rename(d.header.lib, it->second, d.header.name);
      },
      *info.application);
}

}  // namespace

void undo(cvs_info& info) {
  // Selected items may not exist in the state being brought back, so the selection is dropped
  // while they still do.
  Cvs_info::unselect_all(info);
  restoring_names(info, UndoManager::undo);
  // Has to follow the step, which brings back the flag stored in the snapshot.
  settle_changed(*info.application);
  Cor_event::undo_done();
}

void redo(cvs_info& info) {
  Cvs_info::unselect_all(info);
  // Same order as in `undo`: selection first, then the step with its renames, then the changed
  // flag.
  restoring_names(info, UndoManager::redo);
  settle_changed(*info.application);
  Cor_event::undo_done();
}

// ---------------------------------------------------------------------------
// Navigation

void enter_ref(cvs_info& info) {
  const Basictypes::vertex r = Cvs_info::find_ref(info, Cvs_info::find_ref_tag(info));
  const Definition::definition& called = Reference::get_def(r);
  const std::vector<Cond::cond> conditions = Definition::get_conditions(called);
  Definition::opt_cond c;
  // A conditioned definition is entered under its first condition, an unconditioned one under
  // none.
  if (!conditions.empty()) c = conditions.front();
  Browser::enter_ref(*info.browser, c, r);
  send_view_change(info);
}

void leave_to_parent(cvs_info& info) {
  Browser::leave_to_parent(*info.browser);
  send_view_change(info);
}

void home(cvs_info& info) {
  Browser::home(*info.browser);
  send_view_change(info);
}

// Broadcast to the listeners of the change event, so the redraw is not limited to the window that
// asked for it.
void refresh(cvs_info&) { Cor_event::broadcast(Cor_event::change_event); }

void change_condition(cvs_info& info, const Cond::cond& c) {
  // Changes only what is shown, not the definition, and so sends a view change and reports no
  // edit.
  Browser::change_condition(*info.browser, c);
  send_view_change(info);
}

void browse_def(cvs_info& info) {
  // Shows the definition selected in the picker, without going through a reference to it.
  Browser::browse_def(*info.browser, Def_picker::get_selected_def(*info.def_picker));
  send_view_change(info);
}

void go(const Browser::browse_mode& view, cvs_info& info) {
  Browser::set_point(*info.browser, view);
  send_view_change(info);
}

void autopos(cvs_info& info) {
  const auto [sx, sy] = Ihmcommon_ctk::autopos_step_box(info.toplevel);
  // A step of zero in both directions leaves the layout alone; a zero in one direction only is
  // still passed on.
  if (sx == 0 && sy == 0) return;
  Coord_mgr::coords_manager& coords = Graphic_tools::get_coords_manager(*info.graphic_context);
  // The browser works out the positions for the given step, and each one is written to the
  // coordinates manager through the callback.
  Browser::autopos([&coords](const vertex& v, Browser::position p) { Coord_mgr::set_ref_coords(coords, v, p); },
                   {sx, sy}, *info.browser);
}

std::string popup_history(const std::string& menubutton, cvs_info& info) {
  std::vector<Cor_menu::menu_item> items;
  // Each entry holds its own copy of the text and the view, so it stays usable when the history
  // changes after the menu was built.
  for (const Browser::browse_point& p : info.history)
    items.push_back({[text = p.text] { return text; }, [] { return true; },
                     [&info, mode = p.mode] { go(mode, info); }, std::nullopt});
  const std::string old = Tcltk::call(menubutton, "cget", "-menu");
  // The previous menu is destroyed before its successor is made, or one more widget would remain
  // after each call.
  if (!old.empty()) Tcltk::destroy(old);
  const std::string menu = Cor_menu::create(menubutton, items);
  // The menu is attached to the button here and not opened; its path is returned to the caller.
  Tcltk::call(menubutton, "configure", "-menu", menu);
  return menu;
}

// ---------------------------------------------------------------------------
// Context menu and export

std::vector<Cor_menu::menu_item> contextual_menu_items(cvs_info& info, Cvs_info::position at) {
  using Cor_menu::menu_item;
  const auto always = [] { return true; };
  // Labels and conditions are functions, so they can be asked when the menu needs them. They hold
  // the window by reference, which therefore has to outlive the menu.
  const auto has_selection = [&info] { return !Cvs_info::is_selection_empty(info); };
  const auto text = [](std::string t) { return [t = std::move(t)] { return t; }; };
  std::vector<menu_item> items{
      {[] { return "Undo " + Change::to_string(UndoManager::get_undo_text(UndoManager::get())); },
       [] { return UndoManager::can_undo(UndoManager::get()); }, [&info] { undo(info); }, "Ctrl-Z"},
      {[] { return "Redo " + Change::to_string(UndoManager::get_redo_text(UndoManager::get())); },
       [] { return UndoManager::can_redo(UndoManager::get()); }, [&info] { redo(info); }, "Ctrl-Shift-Z"},
      Cor_menu::separator(),
      {text("Copy"), has_selection, [&info] { copy(info); }, "Ctrl-C"},
      {text("Cut"), has_selection, [&info] { cut(info); }, "Ctrl-X"},
      {text("Paste"), [] { return !is_clipboard_empty(); }, [&info] { paste(info); }, "Ctrl-V"},
      {text("Delete"), has_selection, [&info] { delete_selection_internal(true, info); }, "Delete"},
      {text("Extract as superblock"), [&info] { return Cvs_info::selection_contains_vertices(info); },
       [&info] { make_super_bloc_from_selection(info); }, std::nullopt},
      Cor_menu::separator(),
      {[] { return Cvs_info::are_bubbles_activated() ? "Desactivate Info Bubbles" : "Activate Info Bubbles"; },
       always, [] { Cvs_info::toggle_bubbles_status(); }, std::nullopt},
      Cor_menu::separator(),
      {text("Postscript"), always, [&info] { postscript(info); }, std::nullopt},
  };
  const Cvs_info::partition selected = Cvs_info::partition_selected_items(info);
  // A selection of exactly one reference gets a single extra entry, for its description. With any
  // other selection, even an empty one, the entries concern the shown definition.
  if (selected.refs.size() == 1 && selected.ports.empty() && selected.deps.empty()) {
    items.push_back({text("Description"), always,
                     [&info, r = selected.refs.front()] { edit_ref_description(info, r); }, std::nullopt});
    return items;
  }
  // These two are settled when the menu is built, unlike the selection test above. That is enough
  // because `show_contextual_menu` builds a new menu at each opening.
  const bool conditioned = Definition::is_conditioning(visible(info).def);
  const bool is_main = Napp_v::is_main_def(visible(info).def, *info.application);
  const std::vector<menu_item> definition_items{
      {text(I18n::transl("Create Condition")), always, [&info] { add_condition_list(info); }, std::nullopt},
      {text(I18n::transl("Delete Condition")), [conditioned] { return conditioned; },
       [&info] { delete_condition(info); }, std::nullopt},
      Cor_menu::separator(),
      {text("Create dependence"), always, [&info] { add_dependence(info); }, std::nullopt},
      {text("Create port"), [is_main] { return !is_main; }, [&info, at] { add_port_list(info, at); }, std::nullopt},
      {text("Create reference"), always,
       [&info, at] {
         add_reference_list_internal(info, at, Def_picker::get_selected_def(*info.def_picker));
       },
       std::nullopt},
      Cor_menu::separator(),
      {text("Set As Main Definition"), always, [&info] { set_as_main(info); }, std::nullopt},
      Cor_menu::separator(),
      {text("Ports Order"), always, [&info] { Port_order_win::create(info); }, std::nullopt},
      {text("Description"), always, [&info] { edit_def_description(info); }, std::nullopt},
      {text("Durations"), always, [&info] { edit_durations(info); }, std::nullopt},
      {text("Edit code phases"), always, [&info] { Code_phase_win::create(info); }, std::nullopt},
      {text("Edition of the associated source code"), always,
       [&info] { Code_editor_v7::win_m4xeditor_ask(info.canvas, visible(info).def, info.application); },
       std::nullopt},
  };
  items.insert(items.end(), definition_items.begin(), definition_items.end());
  return items;
}

std::string show_contextual_menu(cvs_info& info, const pointer& e) {
  // Two kinds of coordinates are used: the canvas position tells where new ports and references
  // go, and the screen position tells where the menu opens.
  const Cvs_info::position at = canvas_pos(info, e);
  // Built anew at each opening: the previous menu goes, with its callbacks.
  for (const std::string& w : Tcltk::children(info.canvas))
    if (Tcltk::widget_class(w) == "Menu") Tcltk::destroy(w);
  const std::string menu = Cor_menu::create(info.canvas, contextual_menu_items(info, at));
  Tcltk::call("tk_popup", menu, e.root_x, e.root_y);
  return menu;
}

void postscript(cvs_info& info) {
  // The file types are a Tcl list of pairs, each with a label and a list of extensions, hence the
  // three nested merges. The dialog opens in the directory of the running executable.
  const std::string file =
      Tcltk::call("tk_getSaveFile", "-defaultextension", ".ps", "-filetypes",
                  Tcltk::merge({Tcltk::merge({"PostScript Files", Tcltk::merge({".ps", ".eps"})})}), "-initialdir",
                  Tcltk::call("file", "dirname", Tcltk::call("info", "nameofexecutable")), "-parent", info.toplevel);
  // Cancelling the dialog gives an empty name.
  if (file.empty()) return;
  // Saved as every file is: a FIFO or a device at the name is refused, and
  // said in an Error box over the window, which has no main window at hand.
  try {
    // Without a file option the canvas returns the PostScript as text, and without an area it
    // covers the part visible in the window.
    Basic::file_write(file, Tcltk::call(info.canvas, "postscript"));
  } catch (const Sys_error& e) {
    Ihmcommon_ctk::ok_message_box(info.toplevel, I18n::transl("Error"), e.msg() + "!");
  }
}

// ---------------------------------------------------------------------------
// Hover

void show_info_bubbles(Ihm_ctk::main_window& mw, cvs_info& info, const pointer& e) {
  // The bare key tells by its own prefix whether the pointer is over a reference or a port. With
  // neither, the text stays empty and the panel below is simply cleared.
  const std::string key = Cvs_info::strip_prefix(Cvs_info::find_vertex_tag(info));
  std::string text;
  if (key.starts_with(Cvs_info::ref_prefix))
    text = Reference::to_string(Cvs_info::find_ref(info, key));
  else if (key.starts_with(Cvs_info::port_prefix))
    text = Nport::to_string(Cvs_info::find_port(info, key));
  // The panel is emptied first so that the new text replaces the old one. It is written even when
  // the bubbles are switched off.
  Ihmcommon_ctk::text_clean(mw.info_text);
  Ihmcommon_ctk::message_info(mw.info_text, text);
  // The bubble is placed by screen coordinates, not canvas ones.
  if (Cvs_info::are_bubbles_activated())
    Bubble_ctk::print(static_cast<int>(e.root_x), static_cast<int>(e.root_y), text);
}

}  // namespace Cvs_callbacks
