// Plain-text dump of the generation architecture model (gencode/gen_archi.hpp)
// for the developers of the generator: every table with its banner, one
// block per entity in the table's iteration order, and the downloaders of
// every connexion.
//
// Entities are named by short forms: an operator or a medium as its
// reference name, a dot and its id ("P1.[1]"), a connexion as
// "(<operator> - [<gate>] - <medium>)". The short forms also serve the dumps
// of the input and output models.
//
// The generation driver writes the dump into "<dir>/<base>_archi.dbg" only
// at its debug level 1; its level is 0, so the file is never written in
// normal use.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"

namespace Gen_archi_dbg {

using Gen_archi::archi;
using Tmap::key;

namespace detail {
// The texts of the elements joined by the separator; the model dumps share
// it.
template <class T, class F>
std::string joined(const std::vector<T>& l, const std::string& separator, F text) {
  std::string out;
  for (std::size_t i = 0; i < l.size(); ++i) out += (i == 0 ? "" : separator) + text(l[i]);
  return out;
}
}  // namespace detail

// Short forms.
std::string dbg_opr(const archi& a, key id);
std::string dbg_med(const archi& a, key id);
std::string dbg_cnx(const archi& a, key id);
// Short forms joined with ", ".
std::string dbg_oprs(const archi& a, const std::vector<key>& ids);
std::string dbg_meds(const archi& a, const std::vector<key>& ids);
std::string dbg_cnxs(const archi& a, const std::vector<key>& ids);
// The short form, or "" when absent.
std::string dbg_opt_opr(const archi& a, const std::optional<key>& id);
std::string dbg_opt_med(const archi& a, const std::optional<key>& id);
std::string dbg_opt_cnx(const archi& a, const std::optional<key>& id);
// The operator of a private memory, the medium of a shared one; Failure
// "Gen_archi.dbg_mem" for a memory with both or neither.
std::string dbg_mem(const archi& a, key id);
// The connexion or the operator of the support.
std::string string_support(const archi& a, const Gen_archi::support& s);
// "Ram", "SamPP", "SamMP".
std::string string_bus(Gen_archi::bus b);
// "Private", "Shared".
std::string string_memory_kind(Gen_archi::memory_kind k);
// "LoadFrom", "SaveUpto", "LoadDnto", "SaveFrom".
std::string string_downloader_kind(Gen_archi::downloader_kind k);

// The loader of a downloader: "LoadFrom_(<operators>,<gates>)" (operator
// names then gates, joined with ",") or "LoadDnto_(<gates>,<operators>)";
// "" without downloader. Failure "Gen_archi.string_forward_loader" for a
// saver kind.
std::string string_forward_loader(const archi& a, const std::optional<Gen_archi::downloader>& d);
// The saver: "SaveUpto_(<operators>,<gates>)" or
// "SaveFrom_(<gates>,<operators>)"; "" without downloader. Failure
// "Gen_archi.string_backward_saver" for a loader kind.
std::string string_backward_saver(const archi& a, const std::optional<Gen_archi::downloader>& d);

// The three banner lines of a section: a line break and a rule line, the
// title line "======== ======== <title> ======== ========", the rule line
// again; the rule line has as many "=" as the title has characters in the
// title's place.
std::string string_banner(const std::string& title);

// Record texts, one line per field.
std::string string_opr(const archi& a, key id);
std::string string_med(const archi& a, key id);
std::string string_cnx(const archi& a, key id);
std::string string_mem(const archi& a, key id);
std::string string_cover_node(const archi& a, key id);
// The downloader lines of one connexion.
std::string string_downloader(const archi& a, key cnx);

// The whole dump.
std::string string_archi(const archi& a);
// Writes the dump to the channel (standard output by default), flushes it
// and closes a file channel (`Gen_common::os`).
void print_archi(std::ostream& channel, const archi& a);
void print_archi(const archi& a);

}  // namespace Gen_archi_dbg
