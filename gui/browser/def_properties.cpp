/*
 * Builds the grid of entry fields that edit a definition's name, description and parameters, and
 * the main reference's arguments when that definition is the entry point. create makes one shared
 * editor, which the fields' callbacks keep alive. A setter parses its text, compares the value
 * with the one the model holds now and returns early when they are equal; otherwise it hands
 * Property_editing::apply the edit and a test that tells whether the model changed. validate wraps
 * this, so a Corvane_error reaches the panel and the field refuses the text.
 */
#include "gui/browser/def_properties.hpp"

#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "files/nparse_cvn.hpp"
#include "files/syscalls.hpp"
#include "gui/browser/property_editing.hpp"
#include "gui/common/tcltk.hpp"

namespace Def_properties {

namespace {

// The separator goes before each name but the first: {"a", "b"} gives "a;b", and an empty list
// gives an empty string.
std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ";" : "") + names[i];
  return out;
}

}  // namespace

std::string added_parameters_warning(const Definition::definition& d) {
  return "Warning: you added parameters to definition '" + Definition::get_fq_name(d) + "'. Corvane added " +
         "default value '" + Reference::default_arg_string() + "' for these parameters in all " +
         "references to this definition. Please make " + "sure to change them to apropriate values. " +
         "Affected references are:\n" + Definition::get_callers_string(d);
}

// The flag is set before the edit runs but read after validate returns: a refused edit leaves
// validate by an exception, so no warning is printed for it.
void def_properties::set_params(const std::string& text) {
  bool added = false;
  Property_editing::validate(*err_printer, [&] {
    const std::vector<std::string> params = Nparse_cvn::parsers().identifier_list(text);
    const std::vector<std::string> old = Definition::get_params(*definition);
    if (params == old) return;
    // Only growth counts: going from "a;b" to "a;b;c" warns, while renaming to "a;c" or shortening
    // to "a" does not.
    added = params.size() > old.size();
    Property_editing::apply(
        *application, Change::change::edit_definition_parameters,
        [&] { Syscalls::set_def_params(params, *definition); },
        [&] { return Definition::get_params(*definition) != old; });
  });
  if (added) {
    err_printer->clear_screen();
    err_printer->print(added_parameters_warning(*definition));
  }
}

void def_properties::set_args(const Basictypes::vertex& main_ref, const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::vector<Symbolic::expression> args = Nparse_cvn::parsers().expression_list(text);
    // Read before the edit, since the test given to apply compares the arguments found afterwards
    // with it.
    const std::vector<Symbolic::expression> old = Reference::get_args(main_ref);
    if (args == old) return;
    Property_editing::apply(
        *application, Change::change::edit_main_definition_arguments,
        [&] { Syscalls::set_reference_args(args, main_ref); }, [&] { return Reference::get_args(main_ref) != old; });
  });
}

void def_properties::set_name(const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::string name = Nparse_cvn::parsers().identifier(text);
    const std::string old = Definition::get_name(*definition);
    if (name == old) return;
    Property_editing::apply(
        *application, Change::change::edit_definition_name,
        [&] { Syscalls::set_def_name(name, *definition, *application); },
        [&] { return Definition::get_name(*definition) != old; });
  });
}

void def_properties::set_description(const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::string description = Nparse_cvn::parsers().description(text);
    const std::string old = Definition::get_description(*definition);
    if (description == old) return;
    Property_editing::apply(
        *application, Change::change::edit_definition_description,
        [&] { Syscalls::set_def_description(description, *definition, *application); },
        [&] { return Definition::get_description(*definition) != old; });
  });
}

std::string create(std::string_view parent, Cvs_info::cvs_info& info) {
  Definition::definition& d = Browser::get_visible_def(*info.browser).def;
  // The editor keeps the address of d, so the definition must outlive the fields' callbacks.
  auto editor = std::make_shared<def_properties>(def_properties{info.err_printer, info.application, &d});
  const std::string frame = Tcltk::new_child(parent, "definition");
  Tcltk::call("frame", frame);
  Property_editing::label(frame, 0, "Definition Properties:", 2);
  Property_editing::field(frame, 1, "Name", Definition::get_name(d),
                          [editor](const std::string& text) { editor->set_name(text); });
  Property_editing::field(frame, 2, "Description", Definition::get_description(d),
                          [editor](const std::string& text) { editor->set_description(text); });
  Property_editing::field(frame, 3, "Parameters", join(Definition::get_params(d)),
                          [editor](const std::string& text) { editor->set_params(text); });
  create_values_stuff_iff_main(info, editor, frame, 4);
  return frame;
}

void create_values_stuff_iff_main(Cvs_info::cvs_info& info, const std::shared_ptr<def_properties>& editor,
                                  std::string_view frame, int row) {
  // Having no entry point is a normal case: the row is skipped, as it is when the entry point
  // refers to another definition.
  const std::optional<Basictypes::vertex> main_ref = Napp_v::get_entry_point(*info.application);
  if (!main_ref || !Definition::equal(Reference::get_def(*main_ref), *editor->definition)) return;
  try {
    // The arguments are read and turned into text before the body of field runs, so an
    // Invalid_argument from either step leaves no half-built row. The callback copies the vertex
    // because main_ref ends with this function.
    Property_editing::field(frame, row, "Values", Symbolic::string_of_expression_list(Reference::get_args(*main_ref)),
                            [editor, r = *main_ref](const std::string& text) { editor->set_args(r, text); });
  } catch (const Invalid_argument&) {
    // The row is left out.
  }
}

}  // namespace Def_properties
