// The reference editor of the properties panel, shown when exactly one
// reference is selected: its name, parameter values, repetition factor
// and period, its abstract flag (for a reference to a definition that is
// not atomic) and, when the window follows a path from the main
// definition, the operation group it belongs to.
//
// The text fields compare what is typed with the value they showed when
// the editor was built. The period is refused when negative, and a
// fractional one is stored truncated, the error panel then naming the
// fraction left out ("Syntax error; some elements may have been ignored:
// ".9""). A repetition factor whose value is known (it names no parameter)
// is refused below 1 and stored truncated in the same way; one that names
// parameters is stored as it is. A group change is recorded in the
// application model and is not undoable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/basictypes.hpp"
#include "common/napp_v.hpp"
#include "common/symbolic.hpp"
#include "files/error.hpp"
#include "gui/browser/cvs_info.hpp"

namespace Ref_properties {

// The text shown in the error panel for a negative period.
inline constexpr const char* negative_period_message = "The period must be 0 or a positive integer";
// The text shown in the error panel for a repetition factor below 1.
inline constexpr const char* nonpositive_repetition_message = "The repetition factor must be a positive integer";

// The editor's state, held by the callbacks of its fields.
struct ref_properties {
  std::shared_ptr<Napp_v::t> application;
  Basictypes::vertex reference;
  std::shared_ptr<Error::err_printer> err_printer;
  std::vector<std::string> path;  // the browser's path, outermost first
  std::string abstract_text;      // the Tk variable of the Abstract button

  // The operation-group path of the reference: "", the browser's path, the
  // reference's name.
  std::vector<std::string> get_path() const;
  const std::string& get_abstract() const { return abstract_text; }
  void set_parameters(const std::vector<Symbolic::expression>& shown, const std::string& text);
  void set_abstract();
  void set_name(const std::string& shown, const std::string& text);
  void set_repetition(const Symbolic::expression& shown, const std::string& text);
  void set_operation_group(const std::optional<std::string>& group);
  void set_period(std::int64_t shown, const std::string& text);
  // Shows the warning of a taken text, when there is one, alone in the
  // error panel.
  void show_warning(const std::string& warning) const;
};

// The editor's content frame in the parent (unplaced).
std::string create(std::string_view parent, Cvs_info::cvs_info& info, const Basictypes::vertex& reference);
// The group menubutton in the frame.
std::string create_og_menu(std::string_view frame, const std::shared_ptr<ref_properties>& editor);
// The menu's commands: attach to the named group / detach, then show the
// choice on the menubutton.
void select_og(const std::shared_ptr<ref_properties>& editor, std::string_view menubutton, const std::string& group);
void select_None(const std::shared_ptr<ref_properties>& editor, std::string_view menubutton);
// The menu entry of one group.
void add_in_menu(const std::shared_ptr<ref_properties>& editor, std::string_view menu, std::string_view menubutton,
                 const std::string& group);

}  // namespace Ref_properties
