// Plain-text dump of the generation architecture model.
#include "gencode/gen_archi_dbg.hpp"

#include <iostream>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"

namespace Gen_archi_dbg {

namespace GA = Gen_archi;

namespace {

// Joins with a bare comma because the result is a macro argument list; the dbg_ lists below use a
// comma and a space instead.
std::string joined_texts(const std::vector<std::string>& texts) {
  return detail::joined(texts, ",", [](const std::string& t) { return t; });
}

// The operators' reference names.
std::vector<std::string> opr_names(const archi& a, const std::vector<key>& ids) {
  std::vector<std::string> names;
  names.reserve(ids.size());
  for (const key id : ids) names.push_back(GA::get_archi_opr_ref(a, id));
  return names;
}

// The operators' names followed by the gates, all joined with ",".
std::string names_then_gates(const archi& a, const GA::downloader& d) {
  // Gathering everything in one vector before joining keeps the commas right when there are no
  // gates: operator P2 with gates x and y gives "P2,x,y", and P2 alone gives "P2".
  std::vector<std::string> all = opr_names(a, d.oprs);
  all.insert(all.end(), d.gates.begin(), d.gates.end());
  return joined_texts(all);
}

// Every entity of the table, in its iteration order, as "\n<record>\n"
// closed by the end-of-entity line.
template <class V, class F>
std::string section(const std::string& banner, const Tmap::table<V>& t, F record) {
  std::string out = banner;
  // The entry's value is ignored: `record` gets the id and reads the fields back through the
  // model. Records already end with a newline, so the one added here leaves a blank line before
  // the closing rule.
  Tmap::iter([&](key id, const V&) { out += "\n" + record(id) + "\n" + "======== ======== \n"; }, t);
  return out;
}

}  // namespace

// The key follows the name, so two entities that share a reference name can still be told apart in
// the dump.
std::string dbg_opr(const archi& a, key id) {
  return Printf::sprintf("%s.%s", GA::get_archi_opr_ref(a, id), Gen_common::string_key(id));
}

std::string dbg_med(const archi& a, key id) {
  return Printf::sprintf("%s.%s", GA::get_archi_med_ref(a, id), Gen_common::string_key(id));
}

std::string dbg_cnx(const archi& a, key id) {
  return Printf::sprintf("(%s - [%s] - %s)", dbg_opr(a, GA::get_archi_cnx_opr(a, id)),
                         GA::get_archi_cnx_gate(a, id), dbg_med(a, GA::get_archi_cnx_med(a, id)));
}

std::string dbg_oprs(const archi& a, const std::vector<key>& ids) {
  return detail::joined(ids, ", ", [&](key id) { return dbg_opr(a, id); });
}
std::string dbg_meds(const archi& a, const std::vector<key>& ids) {
  return detail::joined(ids, ", ", [&](key id) { return dbg_med(a, id); });
}
std::string dbg_cnxs(const archi& a, const std::vector<key>& ids) {
  return detail::joined(ids, ", ", [&](key id) { return dbg_cnx(a, id); });
}

// An absent id gives an empty text rather than a failure, so a record can print the field with
// nothing after the equals sign.
std::string dbg_opt_opr(const archi& a, const std::optional<key>& id) { return id ? dbg_opr(a, *id) : ""; }
std::string dbg_opt_med(const archi& a, const std::optional<key>& id) { return id ? dbg_med(a, *id) : ""; }
std::string dbg_opt_cnx(const archi& a, const std::optional<key>& id) { return id ? dbg_cnx(a, *id) : ""; }

// Labels a memory by its owner: the operator of a private one, the medium of a shared one. Exactly
// one of the two must be set, the same rule as in create_memory; both or neither is a failure.
std::string dbg_mem(const archi& a, key id) {
  const std::optional<key> opr = GA::get_archi_mem_opr(a, id);
  const std::optional<key> med = GA::get_archi_mem_med(a, id);
  if (opr && !med) return dbg_opr(a, *opr);
  if (med && !opr) return dbg_med(a, *med);
  throw Failure("Gen_archi.dbg_mem");
}

std::string string_support(const archi& a, const GA::support& s) {
  if (const auto* c = std::get_if<GA::Cnx>(&s)) return dbg_cnx(a, c->id);
  return dbg_opr(a, std::get<GA::Opr>(s).id);
}

std::string string_bus(GA::bus b) {
  switch (b) {
    case GA::bus::Ram: return "Ram";
    case GA::bus::SamPP: return "SamPP";
    case GA::bus::SamMP: return "SamMP";
  }
  // Reached only for a value outside the enumerators. With no default case above, a compiler can
  // warn when a new bus kind is left out.
  return "";
}

std::string string_memory_kind(GA::memory_kind k) { return k == GA::memory_kind::Private ? "Private" : "Shared"; }

std::string string_downloader_kind(GA::downloader_kind k) {
  switch (k) {
    case GA::downloader_kind::LoadFrom: return "LoadFrom";
    case GA::downloader_kind::SaveUpto: return "SaveUpto";
    case GA::downloader_kind::LoadDnto: return "LoadDnto";
    case GA::downloader_kind::SaveFrom: return "SaveFrom";
  }
  return "";
}

// Reads only the `loader` field, and a saver kind found there is a failure. Without a downloader
// the text is empty, which is normal for a connexion with no operator at its other end.
std::string string_forward_loader(const archi& a, const std::optional<GA::downloader>& d) {
  if (!d) return "";
  switch (d->loader) {
    case GA::downloader_kind::LoadFrom:
      return Printf::sprintf("LoadFrom_(%s)", names_then_gates(a, *d));
    case GA::downloader_kind::LoadDnto:
      // Gates come first here, unlike LoadFrom: gates x and y with operators P2 and P3 give
      // "LoadDnto_(x,y,P2,P3)". The middle comma belongs to the format, so an empty gate list
      // still leaves it: "LoadDnto_(,P2,P3)".
      return Printf::sprintf("LoadDnto_(%s,%s)", joined_texts(d->gates), joined_texts(opr_names(a, d->oprs)));
    default: throw Failure("Gen_archi.string_forward_loader");
  }
}

// Mirrors string_forward_loader on the `saver` field: operators first for SaveUpto, gates first
// for SaveFrom, and a loader kind is a failure.
std::string string_backward_saver(const archi& a, const std::optional<GA::downloader>& d) {
  if (!d) return "";
  switch (d->saver) {
    case GA::downloader_kind::SaveUpto:
      return Printf::sprintf("SaveUpto_(%s)", names_then_gates(a, *d));
    case GA::downloader_kind::SaveFrom:
      return Printf::sprintf("SaveFrom_(%s,%s)", joined_texts(d->gates), joined_texts(opr_names(a, d->oprs)));
    default: throw Failure("Gen_archi.string_backward_saver");
  }
}

std::string string_banner(const std::string& title) {
  // The run of signs is as long as the title, so the three lines align: "Operators" has 9
  // characters, and with 18 on each side every line is 45 wide.
  const std::string rule = "======== ======== " + std::string(title.size(), '=') + " ======== ========\n";
  return "\n" + rule + "======== ======== " + title + " ======== ========\n" + rule;
}

std::string string_opr(const archi& a, key id) {
  return Printf::sprintf("opr_id  = %s\n", Gen_common::string_key(id)) +
         Printf::sprintf("opr_ref = %s\n", GA::get_archi_opr_ref(a, id)) +
         Printf::sprintf("opr_def = %s\n", GA::get_archi_opr_def(a, id)) +
         Printf::sprintf("opr_lib = %s\n", GA::get_archi_opr_lib(a, id));
}

std::string string_med(const archi& a, key id) {
  return Printf::sprintf("med_id  = %s\n", Gen_common::string_key(id)) +
         Printf::sprintf("med_ref = %s\n", GA::get_archi_med_ref(a, id)) +
         Printf::sprintf("med_def = %s\n", GA::get_archi_med_def(a, id)) +
         Printf::sprintf("med_lib = %s\n", GA::get_archi_med_lib(a, id)) +
         Printf::sprintf("med_bus = %s\n", string_bus(GA::get_archi_med_bus(a, id)));
}

// The opr_ref and med_ref lines hold the name with its key, not the bare reference that string_opr
// and string_med print under the same labels.
std::string string_cnx(const archi& a, key id) {
  return Printf::sprintf("cnx_id   = %s\n", Gen_common::string_key(id)) +
         Printf::sprintf("opr_ref  = %s\n", dbg_opr(a, GA::get_archi_cnx_opr(a, id))) +
         Printf::sprintf("med_ref  = %s\n", dbg_med(a, GA::get_archi_cnx_med(a, id))) +
         Printf::sprintf("gate     = %s\n", GA::get_archi_cnx_gate(a, id));
}

// A private memory leaves mem_med and mem_oprs blank, and a shared one leaves mem_opr blank.
std::string string_mem(const archi& a, key id) {
  return Printf::sprintf("mem_id   = %s\n", Gen_common::string_key(id)) +
         Printf::sprintf("mem_kind = %s\n", string_memory_kind(GA::get_archi_mem_kind(a, id))) +
         Printf::sprintf("mem_med  = %s\n", dbg_opt_med(a, GA::get_archi_mem_med(a, id))) +
         Printf::sprintf("mem_opr  = %s\n", dbg_opt_opr(a, GA::get_archi_mem_opr(a, id))) +
         Printf::sprintf("mem_oprs = %s\n", dbg_oprs(a, GA::get_archi_mem_oprs(a, id)));
}

// The ids belong to different tables: the node's medium is looked up among the media, its
// predecessor and successors among the connexions.
std::string string_cover_node(const archi& a, key id) {
  return Printf::sprintf("cover_node_id   = %s\n", Gen_common::string_key(id)) +
         Printf::sprintf("cover_node_med  = %s\n", dbg_med(a, GA::get_archi_cover_node_med(a, id))) +
         Printf::sprintf("cover_node_pred = %s\n", dbg_cnx(a, GA::get_archi_cover_node_pred(a, id))) +
         Printf::sprintf("cover_node_succ = %s\n", dbg_cnxs(a, GA::get_archi_cover_node_succ(a, id)));
}

std::string string_downloader(const archi& a, key cnx) {
  // The key is wrapped as a `Cnx` support because an `Opr` support has no downloader.
  // get_downloader fails when the connexion's medium has no node in the coverage tree, and that
  // failure also ends string_archi.
  const std::optional<GA::downloader> d = GA::get_downloader(a, GA::Cnx{cnx});
  return Printf::sprintf("\ncnx = %s\n", dbg_cnx(a, cnx)) +
         Printf::sprintf("forward_loader = %s\n", string_forward_loader(a, d)) +
         Printf::sprintf("backward_saver = %s\n\n", string_backward_saver(a, d));
}

std::string string_archi(const archi& a) {
  std::string out = "\n======== ======== Architecture ========  ========\n";
  out += Printf::sprintf("Lib  = %s\n", GA::get_archi_lib(a));
  out += Printf::sprintf("Name = %s\n", GA::get_archi_name(a));
  out += Printf::sprintf("Root = %s\n", GA::get_archi_opr_ref(a, GA::get_archi_root(a)));
  // Turns a (model, id) printer into the one-argument callback that section expects. `record` is
  // captured by value because it is a parameter of the outer lambda, gone by the time the inner
  // one runs; the model is captured by reference and outlives both.
  const auto with = [&a](std::string (*record)(const archi&, key)) { return [&a, record](key id) { return record(a, id); }; };
  out += section(string_banner("Operators"), GA::get_archi_oprs(a), with(string_opr)) + "\n";
  out += section(string_banner("Medias"), GA::get_archi_meds(a), with(string_med)) + "\n";
  out += section(string_banner("Connexions"), GA::get_archi_cnxs(a), with(string_cnx)) + "\n";
  out += section(string_banner("Memories"), GA::get_archi_mems(a), with(string_mem)) + "\n";
  out += section(
             "\n=========== ============= ==========\n"
             "=========== Coverage tree ==========\n"
             "=========== ============= ==========\n",
             GA::get_archi_tree(a), with(string_cover_node)) +
         "\n";
  std::string downloaders = string_banner("Downloaders");
  // Walks the connexions table, one entry per communication sequence. It doesn't go through
  // section because string_downloader brings its own surrounding blank lines.
  Tmap::iter([&](key id, const GA::cnx&) { downloaders += string_downloader(a, id) + "======== ======== \n"; },
             GA::get_archi_cnxs(a));
  return out + downloaders + "\n";
}

// The whole text is built before anything is written, so a failure while formatting leaves the
// channel untouched.
void print_archi(std::ostream& channel, const archi& a) { Gen_common::os(channel, string_archi(a)); }

void print_archi(const archi& a) { print_archi(std::cout, a); }

}  // namespace Gen_archi_dbg
