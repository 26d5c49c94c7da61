#include "gui/browser/ref_properties.hpp"

#include <cmath>
#include <optional>

#include "application/application.hpp"
#include "application/og.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"
#include "files/nlex.hpp"
#include "files/nparse_cvn.hpp"
#include "files/syscalls.hpp"
#include "graphs/env.hpp"
#include "gui/browser/property_editing.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"

namespace Ref_properties {

namespace {

// The fraction that a whole number made of x drops, as ".9" for 7.9 and
// for -7.9 ("" for a whole number).
std::string fraction_left_out(double x) {
  const double fraction = std::fabs(x - std::trunc(x));
  if (fraction == 0) return "";
  const std::string digits = Utils::old_string_of_float(fraction);
  return digits.starts_with("0.") ? digits.substr(1) : digits;
}

// What the period read from the text leaves out: the fraction of the number
// typed, which the integer drops. The text is one the integer parser
// accepted.
std::string period_left_out(const std::string& text) {
  Nlex::token_stream s = Nlex::lex_string(text);
  for (Nlex::token_kind k = s.peek().tok.kind; k != Nlex::token_kind::EOI; k = s.peek().tok.kind) {
    if (k == Nlex::token_kind::Numeric) return fraction_left_out(s.peek().tok.value);
    s.junk();
  }
  return "";
}

// The value of a factor that names no parameter (3, 2.5, 10/4, -3); none
// for one whose value depends on the place of the reference, or that the
// flattening refuses with its own reason (a division by 0, a text).
std::optional<double> constant_value(const Symbolic::expression& factor) {
  try {
    const Symbolic::result r = Symbolic::result_of_expression({}, factor);
    if (const auto* f = r.get_if<Symbolic::FloatValue>()) return f->value;
  } catch (const Failure&) {
  }
  return std::nullopt;
}

// Refuses the edit with the message in the error panel.
[[noreturn]] void refuse(const char* message) {
  Error::check([message] { Error::register_(Error::create_error_ctx(Error::Legacy_action{}), message); });
  throw Failure("Ref_properties.refuse: the check passed");
}

}  // namespace

std::vector<std::string> ref_properties::get_path() const {
  std::vector<std::string> out{""};
  out.insert(out.end(), path.begin(), path.end());
  out.push_back(Reference::get_name(reference));
  return out;
}

void ref_properties::set_parameters(const std::vector<Symbolic::expression>& shown, const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::vector<Symbolic::expression> args = Nparse_cvn::parsers().expression_list(text);
    if (args == shown) return;
    const std::vector<Symbolic::expression> old = Reference::get_args(reference);
    Property_editing::apply(
        *application, Change::change::edit_reference_arguments,
        [&] { Syscalls::set_reference_args(args, reference); }, [&] { return Reference::get_args(reference) != old; });
  });
}

void ref_properties::set_abstract() {
  const bool abstract = Tcltk::get_var(abstract_text).value_or("0") == "1";
  const bool old = Reference::is_abstract(reference);
  try {
    Property_editing::apply(
        *application, Change::change::toggle_reference_abstract,
        [&] {
          if (abstract)
            Syscalls::set_reference_abstract(reference);
          else
            Reference::unset_abstract(reference);
        },
        [&] { return Reference::is_abstract(reference) != old; });
  } catch (const Error::Corvane_error& e) {
    Property_editing::show_error(*err_printer, e);
  }
}

void ref_properties::set_name(const std::string& shown, const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::string name = Nparse_cvn::parsers().identifier(text);
    if (name == shown) return;
    const std::string old = Reference::get_name(reference);
    Property_editing::apply(
        *application, Change::change::edit_reference_name, [&] { Syscalls::set_reference_name(name, reference); },
        [&] { return Reference::get_name(reference) != old; });
  });
}

void ref_properties::set_repetition(const Symbolic::expression& shown, const std::string& text) {
  std::string warning;
  Property_editing::validate(*err_printer, [&] {
    Symbolic::expression factor = Nparse_cvn::parsers().repetition(text);
    // The flattening makes a whole number of copies, cutting the factor's
    // value: a known value is cut here, so that the file and the model say
    // what the flattening does, and the fraction dropped is said as for the
    // period. Less than one copy is refused at once (the flattening refuses
    // a negative factor, and 0 copies of a reference with data
    // dependences). A factor naming parameters is known only where the
    // reference is reached: it is stored as it is.
    if (const std::optional<double> value = constant_value(factor)) {
      if (std::trunc(*value) < 1) refuse(nonpositive_repetition_message);
      const std::string left_out = fraction_left_out(*value);
      if (!left_out.empty()) {
        warning = Utils::with_ignored("", left_out);
        factor = Symbolic::Float{std::trunc(*value)};
      }
    }
    if (factor == shown) return;
    Reference::set_rep_fact(factor, reference);
    Cor_event::change_done(*application, Change::change::edit_reference_repetition_factor);
  });
  show_warning(warning);
}

void ref_properties::set_period(std::int64_t shown, const std::string& text) {
  std::string warning;
  Property_editing::validate(*err_printer, [&] {
    const std::int64_t period = Nparse_cvn::parsers().integer(text);
    // The number is stored truncated; what that drops is said once the
    // period is taken, as the typed fields of the editors say it.
    const std::string left_out = period_left_out(text);
    if (!left_out.empty()) warning = Utils::with_ignored("", left_out);
    if (period == shown) return;
    // The period rules of the model (and the search of the common period
    // of the schedule) know non-negative periods only.
    if (period < 0) refuse(negative_period_message);
    Reference::set_period(reference, period);
    // No change kind names the period: it is undone as a repetition edit.
    Cor_event::change_done(*application, Change::change::edit_reference_repetition_factor);
  });
  show_warning(warning);
}

void ref_properties::show_warning(const std::string& warning) const {
  if (warning.empty()) return;
  err_printer->clear_screen();
  err_printer->print(warning);
}

void ref_properties::set_operation_group(const std::optional<std::string>& group) {
  const std::vector<std::string> p = get_path();
  Og::ref_remove_og(p);
  if (group) Application::og_attach_reference(p, Types::attachtype::All, *group);
  Cor_event::change_done(*application, Change::change::none);
}

void select_og(const std::shared_ptr<ref_properties>& editor, std::string_view menubutton, const std::string& group) {
  editor->set_operation_group(group);
  if (Tcltk::exists(menubutton)) Tcltk::call(menubutton, "configure", "-text", group);
}

void select_None(const std::shared_ptr<ref_properties>& editor, std::string_view menubutton) {
  editor->set_operation_group(std::nullopt);
  if (Tcltk::exists(menubutton)) Tcltk::call(menubutton, "configure", "-text", "None");
}

void add_in_menu(const std::shared_ptr<ref_properties>& editor, std::string_view menu, std::string_view menubutton,
                 const std::string& group) {
  Tcltk::call(menu, "add", "command", "-label", group, "-command",
              Tcltk::command(menu, [editor, b = std::string(menubutton), group] { select_og(editor, b, group); }));
}

std::string create_og_menu(std::string_view frame, const std::shared_ptr<ref_properties>& editor) {
  const std::string current = Og::get_name_if_user(editor->get_path());
  const std::string button = Tcltk::new_child(frame, "group");
  const std::string menu = Tcltk::child(button, "menu");
  Tcltk::call("menubutton", button, "-relief", "groove", "-text", current.empty() ? "None" : current, "-menu", menu);
  Tcltk::call("menu", menu, "-tearoff", 0);
  Tcltk::call(menu, "add", "command", "-label", "None", "-command",
              Tcltk::command(menu, [editor, button] { select_None(editor, button); }));
  const std::vector<std::string> groups = Application::og_get_user_names();
  if (!groups.empty()) Tcltk::call(menu, "add", "separator");
  for (const std::string& g : groups) add_in_menu(editor, menu, button, g);
  return button;
}

std::string create(std::string_view parent, Cvs_info::cvs_info& info, const Basictypes::vertex& reference) {
  const std::string frame = Tcltk::new_child(parent, "reference");
  Tcltk::call("frame", frame);
  Property_editing::label(frame, 0, "Reference Properties:", 2);
  auto editor = std::make_shared<ref_properties>(ref_properties{
      info.application, reference, info.err_printer, Env::get_path(Browser::get_env(*info.browser)),
      Tcltk::new_variable(frame, Reference::is_abstract(reference) ? "1" : "0")});
  const std::string name = Reference::get_name(reference);
  const std::vector<Symbolic::expression> args = Reference::get_args(reference);
  const Symbolic::expression factor = Reference::get_rep_fact(reference);
  const std::int64_t period = Reference::get_period(reference);
  Property_editing::field(frame, 1, "Name", name,
                          [editor, name](const std::string& text) { editor->set_name(name, text); });
  Property_editing::field(frame, 2, "Parameters", Symbolic::string_of_expression_list(args),
                          [editor, args](const std::string& text) { editor->set_parameters(args, text); });
  Property_editing::field(frame, 3, "Repeat", Symbolic::string_of_expression(factor),
                          [editor, factor](const std::string& text) { editor->set_repetition(factor, text); });
  Property_editing::field(frame, 4, "Period", std::to_string(period),
                          [editor, period](const std::string& text) { editor->set_period(period, text); });
  int row = 5;
  if (!Reference::is_atomic(reference)) {
    Property_editing::label(frame, row, "Abstract");
    const std::string check = Tcltk::new_child(frame, "abstract");
    Tcltk::call("checkbutton", check, "-variable", editor->abstract_text, "-onvalue", "1", "-offvalue", "0",
                "-highlightthickness", 0, "-padx", 0, "-pady", 0, "-command",
                Tcltk::command(check, [editor] { editor->set_abstract(); }));
    Tcltk::call("grid", check, "-row", row, "-column", 1, "-sticky", "w");
    ++row;
  }
  if (Browser::get_browse_mode(*info.browser) == Browser::browse_kind::Path) {
    Property_editing::label(frame, row, "Group");
    Tcltk::call("grid", create_og_menu(frame, editor), "-row", row, "-column", 1, "-sticky", "w");
  }
  return frame;
}

}  // namespace Ref_properties
