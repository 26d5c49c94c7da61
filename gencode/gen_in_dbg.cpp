// Plain-text dump of the generation input model.
#include "gencode/gen_in_dbg.hpp"

#include <iostream>

#include "common/printf.hpp"
#include "gencode/gen_archi_dbg.hpp"
#include "gencode/gen_common.hpp"
#include "graphs/adeq_dbg.hpp"

namespace Gen_in_dbg {

namespace GI = Gen_in;

namespace {

// Two spaces.
const std::string margin = Gen_common::margin(2);

using Gen_archi_dbg::detail::joined;

// Puts the id in brackets: 7 gives "[7]".
std::string id_text(std::int64_t id) { return Printf::sprintf("[%d]", id); }

// Begins with a line break, so consumers can be appended one after another without a separator.
// The fields are parted by tabs on one line.
std::string string_consumer(const GI::consumer& c) {
  return Printf::sprintf("\n%scons_opn  = %s\t", margin, id_text(c.opn)) +
         Printf::sprintf("%scons_kind = %s\t", margin, c.kind == Gen_adeq::cons_kind::Cond ? "Cond" : "Data") +
         Printf::sprintf("%scons_port = %s\t", margin, c.port) + Printf::sprintf("%scons_rank = %d\t", margin, c.rank) +
         Printf::sprintf("%scons_cond = %s\t", margin, Adeq_dbg::string_conds(c.cond));
}

// Opens with a line break and ends without one, because the caller's "times" line supplies the
// last. Start and stop are rounded to two decimals, so 1.5 prints as 1.50; the period prints as an
// integer.
std::string string_times(const GI::times& t) {
  return Printf::sprintf("\n%sStart = %.2f\n", margin, t.start) + Printf::sprintf("%sStop = %.2f\n", margin, t.stop) +
         Printf::sprintf("%sPeriod = %d", margin, t.period);
}

std::string string_party(const Gen_archi::archi& a, const GI::party& p) {
  return Printf::sprintf("(%s, %s)", Gen_archi_dbg::string_support(a, p.sprt), id_text(p.opn));
}

// Tries the alternatives of the variant in turn; `get_if` gives null when another one is held.
// None of the branches ends its text with a line break, as the caller adds it.
std::string string_args(const Gen_archi::archi& a, const gencode_in& m, const GI::args& args) {
  if (const auto* c = std::get_if<GI::Args_comp>(&args))
    return joined(c->values, "; ", [](const std::string& v) { return v; });
  if (const auto* c = std::get_if<GI::Args_comm>(&args))
    return Printf::sprintf("\n%sSender   = %s\n", margin, string_party(a, c->sender)) +
           Printf::sprintf("%sReceiver = %s", margin,
                           joined(c->receivers, "; ", [&a](const GI::party& p) { return string_party(a, p); }));
  // Synchronisation arguments refer to data by id, which is why the model is passed in:
  // `dbg_datas` looks up their names.
  if (const auto* s = std::get_if<GI::Args_sync>(&args))
    return Printf::sprintf("\n%sSender   = %s\n", margin, Gen_archi_dbg::dbg_opr(a, s->sender)) +
           Printf::sprintf("%sReceiver = %s\n", margin, Gen_archi_dbg::dbg_oprs(a, s->receivers)) +
           Printf::sprintf("%sData   = %s", margin, dbg_datas(m, s->datas));
  // Only the wait case should be left here. `std::get` throws on a mismatch, so a new alternative
  // needs its own branch above this line.
  const auto& w = std::get<GI::Args_wait>(args);
  return Printf::sprintf("\n%sOpr   = %s\n", margin, Gen_archi_dbg::dbg_opt_opr(a, w.opr)) +
         Printf::sprintf("%sMed   = %s\n", margin, Gen_archi_dbg::dbg_opt_med(a, w.med)) +
         Printf::sprintf("%sStart = %.2f\n", margin, w.start) + Printf::sprintf("%sStop  = %.2f", margin, w.stop);
}

// Every entry of the table, in its iteration order, as "\n<record>\n" closed
// by the end-of-entry line.
template <class V, class F>
std::string entries(const Tmap::table<V>& t, F record) {
  std::string out;
  // The callback gets only the id, and `record` fetches the entry from the model itself. An empty
  // table gives an empty text.
  Tmap::iter([&](key id, const V&) { out += "\n" + record(id) + "\n" + "======== ======== \n"; }, t);
  return out;
}

}  // namespace

// Short form for lists: id 3 named x gives "[3].x".
std::string dbg_data(const gencode_in& m, key id) {
  return Printf::sprintf("%s.%s", id_text(id), GI::get_gcin_data_name(m, id));
}
std::string dbg_datas(const gencode_in& m, const std::vector<key>& ids) {
  return joined(ids, "; ", [&m](key id) { return dbg_data(m, id); });
}
std::string dbg_in_opn(const gencode_in& m, key id) {
  // The id of the adequation operation comes first, then the id in this model: operation 3 made
  // from 7 gives "[7].[3]".
  return Printf::sprintf("%s.%s", id_text(GI::get_gcin_opn_adeq(m, id)), id_text(id));
}
std::string dbg_in_opns(const gencode_in& m, const std::vector<key>& ids) {
  return joined(ids, "; ", [&m](key id) { return dbg_in_opn(m, id); });
}
// An absent id gives an empty text and no look-up is made.
std::string dbg_opt_data(const gencode_in& m, const std::optional<key>& id) { return id ? dbg_data(m, *id) : ""; }
std::string dbg_opt_in_opn(const gencode_in& m, const std::optional<key>& id) { return id ? dbg_in_opn(m, *id) : ""; }

std::string string_phase(GI::phase_kind p) { return GI::string_phase_kind(p); }
std::string string_phases(const std::vector<GI::phase_kind>& l) { return joined(l, "; ", string_phase); }

// One line per library, with tabs between the fields; the line break is left to `string_libs`.
std::string string_lib(const GI::lib& l) {
  return Printf::sprintf("%sname = %s\t", margin, l.name) + Printf::sprintf("dir = %s\t", l.dir) +
         Printf::sprintf("include = %s\t", l.include == GI::include_kind::include ? "include" : "sinclude") +
         Printf::sprintf("macros= %s\t", joined(l.macros, "; ", [](const std::string& f) { return f; }));
}

// The leading break puts the first library on its own line below the "app_lib" label.
std::string string_libs(const std::vector<GI::lib>& l) { return "\n" + joined(l, "\n", string_lib); }

std::string string_opn_kind(GI::opn_kind k) {
  // Indexed by the numeric value of the kind, so the names must stay in the order of the
  // enumerators, from 0 for Compute to 10 for Wait. A kind added to the enumeration needs its name
  // at the matching place, since the index is not checked.
  static const char* const names[] = {"Compute", "Delay", "Constant", "Receive",      "Send", "Read",
                                      "Write",   "Sync",  "Send_sync", "Receive_sync", "Wait"};
  return names[static_cast<int>(k)];
}

std::string string_opn_origin(GI::opn_origin o) {
  // Follows the same rule as the kinds: the position in the array is the value of the enumerator,
  // here 0 to 5.
  static const char* const names[] = {"Ihm", "Cond_in", "Cond_out", "Explode", "Implode", "Waiting"};
  return names[static_cast<int>(o)];
}

std::string string_in_conds(const gencode_in& m, const std::vector<GI::in_cond>& l) {
  // Each condition pairs a data id with the value it is compared to: (3, 1), with data 3 named c,
  // prints "if ([3].c = 1)".
  return joined(l, "; ", [&m](const GI::in_cond& c) { return Printf::sprintf("if (%s = %d)", dbg_data(m, c.first), c.second); });
}

// Prints the full record with its consumers. The synchro flag is not part of the dump.
std::string string_data(const gencode_in& m, key id) {
  const GI::data& d = GI::get_gcin_data(m, id);
  std::string cons;
  // Plain concatenation is enough, as each consumer text brings its own leading line break.
  for (const GI::consumer& c : d.cons) cons += string_consumer(c);
  // A missing alias prints as nothing after the equals sign, just like an alias that is an empty
  // string.
  return Printf::sprintf("data_id    = %s\n", id_text(id)) + Printf::sprintf("data_name  = %s\n", d.name) +
         Printf::sprintf("data_prod  = %s\n", id_text(d.prod)) + Printf::sprintf("data_org   = %s\n", id_text(d.org)) +
         Printf::sprintf("data_port  = %s\n", d.port) + Printf::sprintf("data_type  = %s\n", d.typ) +
         Printf::sprintf("data_size  = %s\n", std::to_string(d.size)) +
         Printf::sprintf("data_rank  = %s\n", std::to_string(d.rank)) +
         Printf::sprintf("data_alias = %s\n", d.alias.value_or("")) + Printf::sprintf("data_cons  = %s\n", cons);
}

std::string string_in_opn(const Gen_archi::archi& a, const gencode_in& m, key id) {
  const GI::in_opn& o = GI::get_gcin_opn(m, id);
  // Each entry holds its conditions first and the data second, but is printed the other way round,
  // as the data followed by the conditions that go with it.
  const std::string cond_cons =
      joined(o.cond_cons, "\n", [&m](const std::pair<std::vector<GI::in_cond>, key>& c) {
        return Printf::sprintf("%s%s : %s", margin, dbg_data(m, c.second), string_in_conds(m, c.first));
      });
  // The last field ends without a line break, because `entries` adds one after each record.
  return Printf::sprintf("in_opn = %s\n", id_text(id)) + Printf::sprintf("adeq   = %s\n", id_text(o.adeq)) +
         Printf::sprintf("loop   = %s\n", id_text(o.loop)) + Printf::sprintf("def    = %s\n", o.def) +
         Printf::sprintf("name   = %s\n", o.name) +
         Printf::sprintf("ref    = %s\n", joined(o.ref, "; ", [](const std::string& r) { return r; })) +
         Printf::sprintf("lib    = %s\n", o.lib) + Printf::sprintf("kind   = %s\n", string_opn_kind(o.kind)) +
         Printf::sprintf("origin = %s\n", string_opn_origin(o.origin)) +
         Printf::sprintf("opr    = %s\n", Gen_archi_dbg::string_support(a, o.support)) +
         Printf::sprintf("args   = %s\n", string_args(a, m, o.args)) +
         Printf::sprintf("times  = %s\n", string_times(o.times)) +
         Printf::sprintf("rank   = %s\n", std::to_string(o.rank)) +
         Printf::sprintf("phase  = %s\n", string_phases(o.phase)) +
         Printf::sprintf("data_in  = %s\n", dbg_datas(m, o.data_in)) +
         Printf::sprintf("data_out = %s\n", dbg_datas(m, o.data_out)) +
         Printf::sprintf("conds  = %s\n", string_in_conds(m, o.conds)) + Printf::sprintf("cond_cons = \n%s", cond_cons);
}

// The banner is printed even when the table is empty.
std::string string_datas(const gencode_in& m) {
  return Gen_archi_dbg::string_banner("Datas") +
         entries(GI::get_gcin_datas(m), [&m](key id) { return string_data(m, id); });
}

std::string string_in_opns(const Gen_archi::archi& a, const gencode_in& m) {
  return Gen_archi_dbg::string_banner("In operations") +
         entries(GI::get_gcin_opns(m), [&a, &m](key id) { return string_in_opn(a, m, id); });
}

// Goes from the application settings to the data and then the operations, so the data ids that
// operations refer to have already been listed in full. The architecture is needed only for the
// operations, to name their supports.
std::string string_gencode_in(const Gen_archi::archi& a, const gencode_in& m) {
  return "\n" + std::string("\n======== ======== GenCodeIn ======== ========\n") +
         Printf::sprintf("app_name = %s\n", GI::get_gcin_app_name(m)) +
         Printf::sprintf("app_dir  = %s\n", GI::get_gcin_app_dir(m)) +
         Printf::sprintf("app_lib  = %s\n", string_libs(GI::get_gcin_app_lib(m))) + string_datas(m) + "\n" +
         string_in_opns(a, m) + "\n";
}

// The whole dump is built as one string before anything is written to the stream.
void print_datas(std::ostream& channel, const gencode_in& m) { Gen_common::os(channel, string_datas(m)); }
// Without a stream argument the dump goes to standard output; the same holds for the operations
// below.
void print_datas(const gencode_in& m) { print_datas(std::cout, m); }
void print_in_opns(std::ostream& channel, const Gen_archi::archi& a, const gencode_in& m) {
  Gen_common::os(channel, string_in_opns(a, m));
}
void print_in_opns(const Gen_archi::archi& a, const gencode_in& m) { print_in_opns(std::cout, a, m); }

}  // namespace Gen_in_dbg
