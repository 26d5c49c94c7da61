// The input model as a whole: its construction, its libraries and the
// readers of the whole record.
#include "gencode/gen_in.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_in_index.hpp"

namespace Gen_in {

namespace {

// The queries below that go from a graph operation or a support to table ids exist only through
// the index, so they throw on a default-constructed model. The readers by id (get_gcin_data,
// get_gcin_opn) look in the bare table instead when the index is null.
const detail::in_index& index_of(const gencode_in& m) {
  if (!m.index) throw Invalid_argument("Gen_in: the input model was not built by create_gencode_in");
  return *m.index;
}

}  // namespace

// The second search steps back from the last slash over a whole run of slashes. For "out//app.x"
// the last slash is at 4 and the last other character at 2, which gives "out"; for "/app.x"
// nothing precedes the slash and the result is "/".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// The dot is searched in the last component alone, so "v1.2/app" is refused although its directory
// has a dot. Only the last extension goes: "a.b.c" gives "a.b".
std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  if (dot == std::string::npos)
    throw Invalid_argument(
        Printf::sprintf("Gen_in.create_gencode_in : the application file %s has no extension", path));
  return last.substr(0, dot);
}

// In m4, include reports a file it cannot find while sinclude passes over it silently. The generic
// library is thus required, and the application libraries of get_library_type are optional.
lib default_library() { return {"", "", include_kind::include, {"corvane.m4x"}}; }

std::vector<lib> get_library_type(const std::vector<Application::library>& libraries) {
  std::vector<lib> out;
  for (const Application::library& l : libraries)
    out.push_back({l.source.file_name, l.source.directory, include_kind::sinclude, l.macros});
  return out;
}

// The steps depend on one another: in-operations name their data by table id, so the data table
// comes first, and waits are derived from the finished in-operations. A path without extension is
// found only after the tables are built, and the exception then discards the whole model.
gencode_in create_gencode_in(const std::string& app_file, const std::vector<Application::library>& libraries,
                             const Gen_archi::archi& a, const adequation_graph& g) {
  gencode_in m;
  m.datas = create_datas(g);
  // Built once, read while the in-operations are made, then moved into the model's index. It must
  // not be used after that move.
  detail::data_index datas(m.datas);
  m.opns = detail::in_opns_of(a, datas, g);
  // The index passed here covers the table without waits and lasts only for this call, since the
  // table it describes is replaced by the result.
  m.opns = detail::with_waits(a, detail::opn_index(m.opns));
  m.app_lib.push_back(default_library());
  for (lib& l : get_library_type(libraries)) m.app_lib.push_back(std::move(l));
  m.app_dir = directory_of(app_file);
  m.app_name = base_name_of(app_file);
  // The graph is held by a shared pointer, so copies of the model share it and the reference given
  // by get_gcin_adeq stays good while one of them lives.
  m.adeq = std::make_shared<const adequation_graph>(Adequation_spec::copy_graph(g));
  // The output model and the writers look its records up by id many times.
  m.datas = m.datas.indexed();
  m.opns = m.opns.indexed();
  // The operation index is made last, from the table that includes the waits; built earlier, it
  // would not let get_gcin_adeq_in_opn_loop find them.
  m.index = std::make_shared<const detail::in_index>(detail::in_index{std::move(datas), detail::opn_index(m.opns)});
  return m;
}

// ---------------------------------------------------------------------------
// Fields

const std::string& get_gcin_app_name(const gencode_in& m) { return m.app_name; }
const std::string& get_gcin_app_dir(const gencode_in& m) { return m.app_dir; }
const std::vector<lib>& get_gcin_app_lib(const gencode_in& m) { return m.app_lib; }
const adequation_graph& get_gcin_adeq(const gencode_in& m) {
  if (!m.adeq) throw Invalid_argument("Gen_in: the input model has no graph");
  return *m.adeq;
}
const datas_table& get_gcin_datas(const gencode_in& m) { return m.datas; }
const in_opns_table& get_gcin_opns(const gencode_in& m) { return m.opns; }

// With the model's index the records are found in constant time.
const data& get_gcin_data(const gencode_in& m, key d) { return m.index ? m.index->datas.get(d) : get_data(m.datas, d); }
// The field readers all go through get_gcin_data. Those that return a reference lead into the
// model's records, so the model must outlive the reference.
adeq_id get_gcin_data_prod(const gencode_in& m, key d) { return get_gcin_data(m, d).prod; }
adeq_id get_gcin_data_org(const gencode_in& m, key d) { return get_gcin_data(m, d).org; }
const std::vector<consumer>& get_gcin_data_cons(const gencode_in& m, key d) { return get_gcin_data(m, d).cons; }
const std::string& get_gcin_data_name(const gencode_in& m, key d) { return get_gcin_data(m, d).name; }
const std::string& get_gcin_data_port(const gencode_in& m, key d) { return get_gcin_data(m, d).port; }
const std::string& get_gcin_data_typ(const gencode_in& m, key d) { return get_gcin_data(m, d).typ; }
std::int64_t get_gcin_data_size(const gencode_in& m, key d) { return get_gcin_data(m, d).size; }
std::int64_t get_gcin_data_rank(const gencode_in& m, key d) { return get_gcin_data(m, d).rank; }
const std::optional<std::string>& get_gcin_data_alias(const gencode_in& m, key d) { return get_gcin_data(m, d).alias; }

const in_opn& get_gcin_opn(const gencode_in& m, key id) {
  return m.index ? m.index->opns.get(id) : get_in_opn(m.opns, id);
}
// Gives -1 for an added wait, which is no operation of the graph; check for it before using the
// result to look in the graph.
adeq_id get_gcin_opn_adeq(const gencode_in& m, key id) { return get_gcin_opn(m, id).adeq; }
adeq_id get_gcin_opn_loop(const gencode_in& m, key id) { return get_gcin_opn(m, id).loop; }
opn_kind get_gcin_opn_kind(const gencode_in& m, key id) { return get_gcin_opn(m, id).kind; }
opn_origin get_gcin_opn_origin(const gencode_in& m, key id) { return get_gcin_opn(m, id).origin; }
const std::string& get_gcin_opn_lib(const gencode_in& m, key id) { return get_gcin_opn(m, id).lib; }
const std::string& get_gcin_opn_def(const gencode_in& m, key id) { return get_gcin_opn(m, id).def; }
const std::vector<std::string>& get_gcin_opn_ref(const gencode_in& m, key id) { return get_gcin_opn(m, id).ref; }
const std::string& get_gcin_opn_name(const gencode_in& m, key id) { return get_gcin_opn(m, id).name; }
const Gen_archi::support& get_gcin_opn_support(const gencode_in& m, key id) { return get_gcin_opn(m, id).support; }
std::int64_t get_gcin_opn_rank(const gencode_in& m, key id) { return get_gcin_opn(m, id).rank; }
const times& get_gcin_opn_times(const gencode_in& m, key id) { return get_gcin_opn(m, id).times; }
const std::vector<phase_kind>& get_gcin_opn_phase(const gencode_in& m, key id) { return get_gcin_opn(m, id).phase; }
const args& get_gcin_opn_args(const gencode_in& m, key id) { return get_gcin_opn(m, id).args; }
const std::vector<key>& get_gcin_opn_data_in(const gencode_in& m, key id) { return get_gcin_opn(m, id).data_in; }
const std::vector<key>& get_gcin_opn_data_out(const gencode_in& m, key id) { return get_gcin_opn(m, id).data_out; }
const std::vector<in_cond>& get_gcin_opn_conds(const gencode_in& m, key id) { return get_gcin_opn(m, id).conds; }
const std::vector<std::pair<std::vector<in_cond>, key>>& get_gcin_opn_cond_cons(const gencode_in& m, key id) {
  return get_gcin_opn(m, id).cond_cons;
}

// ---------------------------------------------------------------------------
// Queries

std::vector<key> get_gcin_data_consumers(const gencode_in& m, key d) {
  const detail::in_index& x = index_of(m);
  return detail::consumers_of(x.datas, x.opns, d);
}

// The producer is not compared: a computation's output and the copy a Receive makes of it
// elsewhere are equal here. The value put in shared memory by a Write differs, because its name
// has the "_s" prefix.
bool equal_gcin_data_org(const gencode_in& m, key d1, key d2) {
  return equal_data_org(get_gcin_data(m, d1), get_gcin_data(m, d2));
}

// Takes a graph id and gives a table id; the two numberings are distinct. A wait is not found by
// the operation it stands for here, but by the next function.
key get_gcin_adeq_in_opn(const gencode_in& m, adeq_id id) { return detail::in_opn_of(index_of(m).opns, id); }

std::optional<key> get_gcin_adeq_in_opn_loop(const gencode_in& m, adeq_id id) { return index_of(m).opns.by_loop(id); }

// The data records name their consumers by graph id, hence the change from the table id first.
std::vector<key> get_gcin_consumed_datas(const gencode_in& m, key id) {
  return detail::consumed_datas_of(index_of(m).datas, get_gcin_opn_adeq(m, id));
}

std::vector<key> get_gcin_opns_sprt(const gencode_in& m, const Gen_archi::support& s) {
  return index_of(m).opns.on_support(s);
}

// Producing and consuming are seen from the processor here: a Receive or a Read brings a data in,
// a Send or a Write takes one out.
bool is_gcin_comm_prod(const gencode_in& m, key id) { return is_comm_prod(get_gcin_opn_kind(m, id)); }
bool is_gcin_comm_cons(const gencode_in& m, key id) { return is_comm_cons(get_gcin_opn_kind(m, id)); }
bool is_gcin_comm(const gencode_in& m, key id) { return is_comm(get_gcin_opn_kind(m, id)); }
// Here the side is that of the shared memory, so a Write answers true both to this and to
// is_gcin_comm_cons.
bool is_gcin_shared_prod(const gencode_in& m, key id) { return is_shared_prod(get_gcin_opn_kind(m, id)); }
bool is_gcin_shared_cons(const gencode_in& m, key id) { return is_shared_cons(get_gcin_opn_kind(m, id)); }
bool is_gcin_comm_shared(const gencode_in& m, key id) { return is_comm_shared(get_gcin_opn_kind(m, id)); }
bool is_gcin_sync(const gencode_in& m, key id) { return is_sync(get_gcin_opn_kind(m, id)); }
bool is_gcin_broadcast(const gencode_in& m, key id) { return is_broadcast(get_gcin_opn_kind(m, id)); }
bool is_gcin_nobroadcast(const gencode_in& m, key id) { return is_nobroadcast(get_gcin_opn_kind(m, id)); }
bool is_gcin_compute(const gencode_in& m, key id) { return is_compute(get_gcin_opn_kind(m, id)); }
bool is_gcin_delay(const gencode_in& m, key id) { return is_delay(get_gcin_opn_kind(m, id)); }
bool is_gcin_delaying(const gencode_in& m, key id) { return is_gcin_delay(m, id) && !is_gcin_delay_pass(m, id); }
// The kind is tested first, which keeps an added wait, whose graph id is -1, from being looked up
// in the graph. The graph pointer is not checked, so the model must come from create_gencode_in.
bool is_gcin_delay_pass(const gencode_in& m, key id) {
  return is_gcin_delay(m, id) &&
         Adequationtypes::passes_delay_value(Gen_adeq::get_opn(*m.adeq, get_gcin_opn(m, id).adeq));
}
// Reads the graph whatever the kind, so the id must not be that of an added wait.
std::int64_t get_gcin_copy_index(const gencode_in& m, key id) {
  return Gen_adeq::get_opn(*m.adeq, get_gcin_opn(m, id).adeq).t_opn_copy_index;
}
bool is_gcin_constant(const gencode_in& m, key id) { return is_constant(get_gcin_opn_kind(m, id)); }
bool is_gcin_wait(const gencode_in& m, key id) { return is_wait(get_gcin_opn_kind(m, id)); }
// Unlike its neighbours this tests the origin, not the kind.
bool is_gcin_condo(const gencode_in& m, key id) { return get_gcin_opn_origin(m, id) == opn_origin::Cond_out; }
bool in_gcin_phase(phase_kind p, const gencode_in& m, key id) {
  const std::vector<phase_kind>& phases = get_gcin_opn_phase(m, id);
  return std::find(phases.begin(), phases.end(), p) != phases.end();
}

// The support holds ids of the architecture model, so this and the next three readers need the
// same architecture that was given to create_gencode_in.
key get_gcin_opr(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_opr(a, get_gcin_opn_support(m, id));
}
key get_gcin_cnx(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_cnx(a, get_gcin_opn_support(m, id));
}
key get_gcin_med(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_med(a, get_gcin_opn_support(m, id));
}
const std::string& get_gcin_gate(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_gate(a, get_gcin_opn_support(m, id));
}

// A Write works in the shared memory it fills for the readers. A Read's copy
// is its operator's own: the copies that two operators read of one value
// bear one name, and in the shared memory they were one buffer, which each
// reader overwrote while the other's operations still read it.
key get_gcin_memory(const Gen_archi::archi& a, const gencode_in& m, key id) {
  if (is_gcin_shared_prod(m, id)) return Gen_archi::get_support_memory(a, get_gcin_opn_support(m, id));
  // The support may be a connexion, so the operator is resolved from it before its private memory
  // is looked up.
  return Gen_archi::find_opr_memory(a.mems, get_gcin_opr(a, m, id));
}

namespace detail {

// An operation that reads the data both as an input and as a condition has two consumer records
// and appears twice in the result. The order is that of the records.
std::vector<key> consumers_of(const data_index& datas, const opn_index& opns, key d) {
  std::vector<key> out;
  // A wait standing for an operation of the loop in the transient
  // sequence reads nothing, its conditions included (with_waits).
  for (const consumer& c : datas.get(d).cons) out.push_back(in_opn_of(opns, c.opn));
  return out;
}

}  // namespace detail

}  // namespace Gen_in
