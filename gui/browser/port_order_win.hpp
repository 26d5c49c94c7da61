// The modal dialog in which the user reorders the input, output and
// input-output ports of the definition shown in an editor window. The three
// lists stand side by side with "Move Up" and "Move Down" buttons, under the
// definition's signature, which follows every move. OK stores the three
// orders and records "Edit port order" (even when nothing moved); Cancel
// changes nothing. The two precedence ports are not shown: each keeps its
// index among the ports of its direction.
//
//     Port_order_win::create(info);   // returns when the dialog is closed
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/definition.hpp"
#include "common/nport.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/common/modalbehaviour.hpp"

namespace Port_list {

struct port_list {
  std::string frame;
  std::string listbox;
  std::vector<Nport::nport> ports;
  std::vector<std::function<void()>> callbacks;  // newest first
};

enum class direction { Up, Down };

std::shared_ptr<port_list> create(std::string_view parent, std::string_view title, std::vector<Nport::nport> ports);
// Refills the listbox, then activates and selects the line (0 when absent).
void update(const std::optional<std::size_t>& line, port_list& l);
const std::vector<Nport::nport>& get_ports(const port_list& l);
// Moves the port of the active line one place; then runs the callbacks and
// selects the moved port's line.
void move_port(port_list& l, direction d);
// The list after moving the port at i one place, with the port's new index.
std::pair<std::vector<Nport::nport>, std::size_t> moved(std::vector<Nport::nport> ports, std::size_t i, direction d);
void add_change_callback(std::function<void()> fn, port_list& l);
std::string as_container(const port_list& l);

}  // namespace Port_list

namespace Port_order_win {

// The dialog's toplevel, a child of the editor window's toplevel.
std::string window_path(const Cvs_info::cvs_info& info);
// The window title for the definition.
std::string title(const Definition::definition& d);
// The signature: the name, "(", the items joined with ", ", ")", wrapped
// before 80 columns under the first character after "(".
std::string signature(const std::string& name, const std::vector<std::string>& items);
// The ports of the direction in the definition: `ordered` (no precedence
// port), with each precedence port of `old` put back at its index there.
std::vector<Nport::nport> with_precedence_ports(const std::vector<Nport::nport>& old,
                                                const std::vector<Nport::nport>& ordered);

struct port_order_win {
  Cvs_info::cvs_info* info;
  Definition::definition* definition;
  ModalBehaviour::modal_behaviour modal;
  std::shared_ptr<Port_list::port_list> in, out, inout;
  std::string label;
};

// Builds and runs the dialog for the definition shown (not in `Scratch`
// mode); returns when it is closed.
void create(Cvs_info::cvs_info& info);
void definition_label_create(std::string_view parent, port_order_win& w);
void label_update(const port_order_win& w);
void ok_action(port_order_win& w);
void cancel_action(port_order_win& w);

}  // namespace Port_order_win
