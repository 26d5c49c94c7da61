// The switches of a macro-executive generation.
//
// Four options, held in an entity table: chronometers, operation macros,
// the optimised sequence of the loop phase and the semaphore check. The
// start-up table has them all off, with ids 1 to 4 in kind order; each
// generation derives its own table from it with `set_gen_options`, which
// never changes the start-up table, so a generation starts from all off
// whatever the previous one set. The names look like command-line options
// but are only labels: no command line reads them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gencode/tmap.hpp"

namespace Gen_options {

enum class option_kind { Chronos, Opn_macro, Optim_seq, Check_seq };

struct option {
  option_kind kind = option_kind::Chronos;
  std::string name;
  bool status = false;
  std::string verbose;
};

using options = Tmap::table<option>;

// The options of the start-up table, all off:
//   Chronos   "--chronos"    "Generate chronos"
//   Opn_macro "--opn-macro"  "Generate Operation Macros"
//   Optim_seq "--optim_seq"  "Generate of the optimised sequence of loop phase"
//   Check_seq "--Check_seq"  "Check of the good using of the semaphores"
const options& startup_options();

// --- Per-entity table ---
// Same kind.
bool equal_option(const option& a, const option& b);
// The start-up record of that kind (off).
option create_option(option_kind kind);
options add_option(const options& t, const option& o);
std::optional<Tmap::key> lookup_option(const options& t, const option& o);
// Failure "Gen_option.get_option_id :\nOption not found".
Tmap::key get_option_id(const options& t, const option& o);
const option& get_option(const options& t, Tmap::key id);
option_kind get_option_kind(const options& t, Tmap::key id);
const std::string& get_option_name(const options& t, Tmap::key id);
bool get_option_status(const options& t, Tmap::key id);
const std::string& get_option_verbose(const options& t, Tmap::key id);

// --- By kind ---
// The id of the first option of that kind in iteration order; Failure
// "This option kind does not exists in gencode options" when none.
Tmap::key find_option(const options& t, option_kind kind);
// A new table where that option has the status.
options set_option(const options& t, option_kind kind, bool status);
// The settings applied first to last (a later pair for a kind wins).
options set_gen_options(const options& t, const std::vector<std::pair<option_kind, bool>>& settings);
const option& get_gen_option(const options& t, option_kind kind);
const std::string& get_gen_option_name(const options& t, option_kind kind);
bool get_gen_option_status(const options& t, option_kind kind);
const std::string& get_gen_option_verbose(const options& t, option_kind kind);

}  // namespace Gen_options
