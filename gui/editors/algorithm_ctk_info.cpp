// The information text of a classic algorithm window: what is under the
// pointer (the definition, a reference, an own port or a dependence),
// written into the main window's upper text.
#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_ctk {

using Types::direction;

namespace {

// The value of a local expression of the definition at the end of the
// path, evaluated with the main algorithm's arguments; an evaluation
// failure is reported in the message text and shows the value 0.
std::string evaluated(const algo_window& w, const std::vector<std::string>& path, const Symbolic::expression& e) {
  // The evaluation runs in the global context, so the local names are first rewritten to the
  // global names that belong to the path. The same expression can thus give different values under
  // two paths.
  const auto global = Symbolic::renamevariables(e, Algorithm::globalvariablenames_of_localvariablenames(path));
  const auto r = Ihmcommon_ctk::evaluation_expression(Algorithm::context_global(), global, w.main->message_text,
                                                      Ihmcommon_ctk::string_of_path(path));
  return Symbolic::string_of_result(r);
}

// "<a=1;b=2>", "" without parameters. The value reads "var" whenever a
// main algorithm is set, and is evaluated only when none is: the test
// reads inverted, but it is what the window has always shown.
std::string parameter_values(const algo_window& w, const std::vector<std::string>& names,
                             const std::vector<std::string>& path) {
  if (names.empty()) return "";
  std::string text;
  for (const auto& n : names) {
    const std::string value = Application::algo_main_is_set() ? "var" : evaluated(w, path, Symbolic::Var{n});
    // Only the "var" branch avoids evaluation; the other one evaluates each name separately, so a
    // failure on one parameter leaves the others readable.
    text = accumulate_setting(text, n, value);
  }
  // Drops the separator left after the last setting: "a=1;b=2;" becomes "a=1;b=2". The early
  // return for an empty list matters here, since pop_back on an empty string is undefined.
  text.pop_back();
  return "<" + text + ">";
}

// A dimension that is already a literal number is shown alone, as in "t x[4]". Any other
// expression is followed by its value: with n worth 4 the port reads "t x[n=4]", and "[n=0]" if
// the evaluation fails.
std::string port_line(const algo_window& w, const Types::port_ptr& p, const std::vector<std::string>& path) {
  std::string size;
  if (const auto* f = std::get_if<Symbolic::Float>(&p->dim.value()))
    size = Utils::old_string_of_float(f->value);
  else
    size = Symbolic::string_of_expression(p->dim) + "=" + evaluated(w, path, p->dim);
  return p->type_name + " " + p->name + "[" + size + "]\n";
}

std::string port_lists(const algo_window& w, const std::vector<Types::port_ptr>& ports,
                       const std::vector<std::string>& path) {
  std::vector<Types::port_ptr> kept;
  // Precedence ports are dropped before the partition, so they appear under none of the three
  // titles.
  for (const auto& p : ports)
    if (!Port::is_precedence_port(p)) kept.push_back(p);
  const auto [ins, outs, ios] = Port::partition_ports(kept);
  auto block = [&](const std::vector<Types::port_ptr>& list, const char* title) {
    if (list.empty()) return std::string();
    std::string b = I18n::transl(title) + "\n";
    for (const auto& p : list) b += port_line(w, p, path);
    return b;
  };
  // An empty list gives no title, but the line breaks between the blocks stay: a definition with
  // outputs only starts with a blank line.
  return block(ins, "Input Ports") + "\n" + block(outs, "Output Ports") + "\n" + block(ios, "Input/Output Ports");
}

// An empty group name gives no line at all, so a caller can ask for each kind in turn and show
// just the attached ones.
std::string og_line(Types::attachtype t, const std::vector<std::string>& path) {
  const std::string name = Og::get_name_from_type(path, t);
  if (name.empty()) return "";
  return Printf::sprintf(I18n::ftransl("Operation group for %s"), Basic::string_of_attachtype(t)) +
         I18n::transl(":") + " " + name + "\n";
}

std::string description_text(const std::string& d) {
  return I18n::transl("Description") + I18n::transl(":") + " \"" + d + "\"";
}

}  // namespace

std::string algo_info_change_internal(const algo_window& w, const std::string&, const info_item& item) {
  const auto D = Application::get_algo_definition(w.library, w.definition);
  // Tested before the item is looked at: an internal definition gives this one line whatever is
  // under the pointer.
  if (std::holds_alternative<Types::Internal>(D->algo_class))
    return "Definition Internal " + Basic::string_of_ref_type(w.library, w.definition) + "\n";
  const std::vector<std::string>& P = w.path;
  // Kept as a function so that the parameters and port sizes are evaluated only when the
  // definition itself is shown; an evaluation can write to the message text.
  auto definition_text = [&] {
    std::string t = I18n::transl("Definition") + " " + string_of_algoclass(D->algo_class) + " " +
                    Basic::string_of_ref_type(w.library, w.definition) + parameter_values(w, D->arguments_names, P);
    if (!D->description.empty()) t += "\n" + description_text(D->description);
    return t + "\n\n" + port_lists(w, D->ports, P) + "\n";
  };
  // A local struct cannot use the variables of the enclosing function, so it carries references to
  // them. It must not outlive this call.
  struct visitor {
    const algo_window& w;
    const Types::algorithm_definition_ptr& D;
    const std::vector<std::string>& P;
    const std::function<std::string()>& definition_text;

    std::string operator()(const Info_definition&) const { return definition_text(); }
    std::string operator()(const Info_nothing&) const { return ""; }
    std::string operator()(const Info_port& p) const {
      // Name and direction must both match, so an input is not taken for an output of the same
      // name. Without a match only the heading is returned.
      for (const auto& port : D->ports)
        if (port->name == p.name && port->dir == p.direction)
          return I18n::transl("Port") + "\n" + port_line(w, port, P);
      return I18n::transl("Port") + "\n";
    }
    std::string operator()(const Info_reference& r) const {
      // The item must name a reference present in D, since the result is read directly.
      const auto ref = Algorithm::find_reference(r.name, D);
      const auto C = Application::get_algo_definition(ref->definition->library, ref->definition->name);
      // The values inside the reference depend on where it stands, so they are evaluated one level
      // deeper: from path {a}, reference b gives {a, b}. The groups are looked up under that path
      // too.
      std::vector<std::string> sub = P;
      sub.push_back(r.name);
      std::string t = I18n::transl("Reference") + " : " + ref->name + Basic::string_of_argsvalues(ref->arguments_values) +
                      " \n";
      if (!ref->description.empty()) t += description_text(ref->description) + "\n";
      // The order of this list is the order of the lines shown.
      for (auto a : {Types::attachtype::Reference, Types::attachtype::CondI, Types::attachtype::CondO,
                     Types::attachtype::Explode, Types::attachtype::Implode})
        t += og_line(a, sub);
      t += "\n\n" + I18n::transl("Definition") + " : " + string_of_algoclass(C->algo_class) + " " +
           Basic::string_of_ref_type(C->library, C->name) + parameter_values(w, C->arguments_names, sub) + "\n";
      t += port_lists(w, C->ports, sub) + "\n" + I18n::transl("Period") + ": " + std::to_string(ref->period);
      return t;
    }
    std::string operator()(const Info_dependence& d) const { return dependence(d.source, d.destination, d.dpd_class); }
  };
  const std::function<std::string()> def_text = definition_text;
  return std::visit(visitor{w, D, P, def_text}, item);
}

// Cleans the text before inserting, so each call replaces the previous information. Info_nothing
// inserts an empty string and leaves the text blank.
void algo_info_change(const algo_window& w, const info_item& item) {
  const std::string& text = w.main->upper_text;
  Ihmcommon_ctk::text_clean(text);
  Tcltk::call(text, "insert", "end", algo_info_change_internal(w, text, item));
}

}  // namespace Algorithm_ctk
