// Names that become file names of the generator's outputs.
//
// The files the generator writes beside the application are named after the
// application's base name (and, for the macro-executives, after operator
// names): "<dir>/<base>_check.diag", "<dir>/<base>_archi.dbg", ... A name
// read from the application file could otherwise lead a file elsewhere
// ("../x", "/etc/x"), hide it ("-x" taken as an option by a shell tool) or be
// empty. A name is accepted as the generation driver accepts the names it
// writes (`Gen_gui::valid_name`): not empty, only letters, digits and
// underscores, which also rules out "/", "." and "..".
#pragma once

#include <string>

namespace Gen_file_names {

// Failure "Code generation: the <what> name \"<name>\" may only hold letters,
// digits and underscores" unless the name is valid.
void check(const std::string& what, const std::string& name);
// "<dir>/<base><suffix>" after `check`("application", base).
std::string beside_application(const std::string& dir, const std::string& base, const std::string& suffix);

}  // namespace Gen_file_names
