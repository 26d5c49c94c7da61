/*
 * Builds the Name and Size fields for a port; their callbacks share one editor that parses the
 * text, skips an unchanged value and applies the edit through Property_editing, which reports it
 * or shows the error.
 */
#include "gui/browser/port_properties.hpp"

#include "common/symbolic.hpp"
#include "files/nparse_cvn.hpp"
#include "files/syscalls.hpp"
#include "gui/browser/property_editing.hpp"
#include "gui/common/tcltk.hpp"

namespace Port_properties {

void port_properties::set_name(const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const std::string name = Nparse_cvn::parsers().identifier(text);
    // Read from the port at each validation, not when the field was built, so that a second edit
    // is compared with the result of the first.
    const std::string old = Nport::get_name(port);
    if (name == old) return;
    Property_editing::apply(
        *application, Change::change::edit_port_name, [&] { Syscalls::set_port_name(name, port, *definition); },
        [&] { return Nport::get_name(port) != old; });
  });
}

void port_properties::set_size(const std::string& text) {
  Property_editing::validate(*err_printer, [&] {
    const Symbolic::expression size = Nparse_cvn::parsers().port_size(text);
    if (size == Nport::get_size(port)) return;
    // The change test is constantly true here: a size edit that raises a Corvane_error is still
    // reported before the error goes on.
    Property_editing::apply(
        *application, Change::change::edit_port_size, [&] { Syscalls::set_port_size(size, port); },
        [] { return true; });
  });
}

std::string create(std::string_view parent, Cvs_info::cvs_info& info, const Nport::nport& port) {
  // Both callbacks hold the editor, which keeps the definition's address; the definition must
  // outlive them.
  auto editor = std::make_shared<port_properties>(
      port_properties{port, info.err_printer, info.application, &Browser::get_visible_def(*info.browser).def});
  const std::string frame = Tcltk::new_child(parent, "port");
  Tcltk::call("frame", frame);
  Property_editing::label(frame, 0, "Port Properties:", 2);
  Property_editing::field(frame, 1, "Name", Nport::get_name(port),
                          [editor](const std::string& text) { editor->set_name(text); });
  Property_editing::field(frame, 2, "Size", Symbolic::string_of_expression(Nport::get_size(port)),
                          [editor](const std::string& text) { editor->set_size(text); });
  return frame;
}

}  // namespace Port_properties
