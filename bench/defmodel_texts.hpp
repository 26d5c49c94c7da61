// Synthetic application texts whose algorithm grows with n, shared by the
// benchmarks of the conversion into the definition model and of what works
// on that model; the reading of such a text into an emptied application,
// and its conversion.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_parser.hpp"
#include "files/fromalgo.hpp"
#include "files/parsing.hpp"

namespace Defmodel_texts {

// One algorithm of n references, each fed by the one before and repeated
// with a port pair, as the main algorithm.
inline std::string wide_algorithm(std::int64_t n) {
  std::string text = "def algorithm f :\n ? int i;\n ? int j;\n ! int o;\ndef sensor s :\n ! int o;\n";
  text += "def algorithm main_f :\nconditions: true;\nreferences:\n s r0;\n";
  for (std::int64_t i = 1; i < n; ++i) text += " f [2:o<-j] r" + std::to_string(i) + " @10,20 0;\n";
  text += "dependences:\n";
  for (std::int64_t i = 1; i < n; ++i)
    text += " strong_precedence_data r" + std::to_string(i - 1) + ".o -> r" + std::to_string(i) + ".i;\n";
  return text + "main algorithm main_f;\n";
}

// A chain of n algorithm definitions, each calling the one before, the last
// as the main algorithm.
inline std::string definition_chain(std::int64_t n) {
  std::string text = "def sensor f0 :\n ! int o;\n";
  for (std::int64_t i = 1; i < n; ++i) {
    text += "def algorithm f" + std::to_string(i) + " :\n ! int o;\nconditions: true;\nreferences:\n f" +
            std::to_string(i - 1) + " r;\ndependences:\n strong_precedence_data r.o -> o;\n";
  }
  return text + "main algorithm f" + std::to_string(n - 1) + ";\n";
}

// One definition of n ports, all used by its body, as the main algorithm.
inline std::string many_ports(std::int64_t n) {
  std::string text = "def algorithm f :\n";
  for (std::int64_t i = 0; i < n; ++i) text += " ? int i" + std::to_string(i) + ";\n";
  text += " ! int o;\ndef algorithm g :\n";
  for (std::int64_t i = 0; i < n; ++i) text += " ? int i" + std::to_string(i) + ";\n";
  text += "conditions: true;\nreferences:\n f r;\ndependences:\n";
  for (std::int64_t i = 0; i < n; ++i)
    text += " strong_precedence_data i" + std::to_string(i) + " -> r.i" + std::to_string(i) + ";\n";
  return text + "main algorithm g;\n";
}

// Reads the text into an emptied application; false when it does not read
// cleanly.
inline bool read(const std::string& text) {
  Definition::init();
  Algorithm::init();
  Application::close();
  Version::old_file_format() = false;
  Parsing::lexbuf buf(text);
  const Cvn_parser::file_step s = Cvn_parser::file(buf);
  return std::holds_alternative<Cvn_parser::Finished>(s) && std::get<Cvn_parser::Finished>(s).errors.empty();
}

// Reads the text and converts it into the current application's definition
// model, filling the coordinates; false when it does not read cleanly.
inline bool read_and_convert(const std::string& text, Coord_mgr::coords_manager& coords) {
  if (!read(text)) return false;
  UndoManager::get() = UndoManager::create();
  CodeManager::clear();
  coords = Coord_mgr::create();
  Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
  return true;
}

// Empties the application, the undo manager and the user-code table.
inline void clear() {
  Application::close();
  UndoManager::get() = UndoManager::create();
  CodeManager::clear();
}

}  // namespace Defmodel_texts
