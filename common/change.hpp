// The kinds of undoable edits of the definition model.
//
// Every edit the definition editor reports carries one of these kinds; the
// undo manager stores it with each recorded step so that the Undo and Redo
// menu entries can name the edit they would revert or repeat. Kind 0 is the
// edit that is not undoable: it has no menu text and records no step.
#pragma once

#include <cstdint>
#include <string>

namespace Change {

// Numbered 0 to 25; the numbers are part of the interface.
enum class change : std::int8_t {
  none = 0,
  edit_reference_name = 1,
  edit_reference_arguments = 2,
  toggle_reference_abstract = 3,
  edit_reference_repetition_factor = 4,  // also a reference's period
  edit_port_order = 5,
  edit_definition_phases = 6,
  edit_definition_parameters = 7,
  edit_definition_name = 8,
  edit_definition_description = 9,  // from the definition's property window
  edit_main_definition_arguments = 10,
  edit_port_name = 11,
  edit_port_size = 12,
  delete_definition = 13,
  add_definitions = 14,
  set_as_main = 15,
  delete_selection = 16,
  paste = 17,
  extract_as_superblock = 18,
  add_references = 19,
  add_ports = 20,
  add_condition = 21,
  delete_condition = 22,
  add_dependence = 23,
  edit_definition_description_in_canvas = 24,  // same text as kind 9
  edit_reference_description = 25,
};

// The number of kinds.
inline constexpr int nb_kinds = 26;

// The kind numbered n; Invalid_argument("Change.of_int") outside 0 .. 25.
change of_int(std::int64_t n);

// The menu text of a kind: the edit's name between double quote characters
// ("\"Paste\""), the empty text for kind 0. Invalid_argument("Change.to_string")
// for a value that is no kind.
std::string to_string(change k);

}  // namespace Change
