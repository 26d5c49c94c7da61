// The input model as a whole: its construction, its libraries and the
// readers of the whole record.
#include "gencode/gen_in.hpp"

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_in_index.hpp"

namespace Gen_in {

namespace {

// The directory part of a path: "." when there is none, "/" for a file at
// the root; trailing separators of the directory are dropped.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// The last component without its extension (from its last dot on).
std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  if (dot == std::string::npos)
    throw Invalid_argument(
        Printf::sprintf("Gen_in.create_gencode_in : the application file %s has no extension", path));
  return last.substr(0, dot);
}

const detail::in_index& index_of(const gencode_in& m) {
  if (!m.index) throw Invalid_argument("Gen_in: the input model was not built by create_gencode_in");
  return *m.index;
}

}  // namespace

lib default_library() { return {"", "", include_kind::include, {"corvane.m4x"}}; }

std::vector<lib> get_library_type(const std::vector<Application::library>& libraries) {
  std::vector<lib> out;
  for (const Application::library& l : libraries)
    out.push_back({l.source.file_name, l.source.directory, include_kind::sinclude, l.macros});
  return out;
}

gencode_in create_gencode_in(const std::string& app_file, const std::vector<Application::library>& libraries,
                             const Gen_archi::archi& a, const adequation_graph& g) {
  gencode_in m;
  m.datas = create_datas(g);
  detail::data_index datas(m.datas);
  m.opns = detail::in_opns_of(a, datas, g);
  m.opns = detail::with_waits(a, detail::opn_index(m.opns));
  m.app_lib.push_back(default_library());
  for (lib& l : get_library_type(libraries)) m.app_lib.push_back(std::move(l));
  m.app_dir = directory_of(app_file);
  m.app_name = base_name_of(app_file);
  m.adeq = std::make_shared<const adequation_graph>(Adequation_spec::copy_graph(g));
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

const data& get_gcin_data(const gencode_in& m, key d) { return get_data(m.datas, d); }
adeq_id get_gcin_data_prod(const gencode_in& m, key d) { return get_data_prod(m.datas, d); }
adeq_id get_gcin_data_org(const gencode_in& m, key d) { return get_data_org(m.datas, d); }
const std::vector<consumer>& get_gcin_data_cons(const gencode_in& m, key d) { return get_data_cons(m.datas, d); }
const std::string& get_gcin_data_name(const gencode_in& m, key d) { return get_data_name(m.datas, d); }
const std::string& get_gcin_data_port(const gencode_in& m, key d) { return get_data_port(m.datas, d); }
const std::string& get_gcin_data_typ(const gencode_in& m, key d) { return get_data_typ(m.datas, d); }
std::int64_t get_gcin_data_size(const gencode_in& m, key d) { return get_data_size(m.datas, d); }
std::int64_t get_gcin_data_rank(const gencode_in& m, key d) { return get_data_rank(m.datas, d); }
const std::optional<std::string>& get_gcin_data_alias(const gencode_in& m, key d) { return get_data_alias(m.datas, d); }

const in_opn& get_gcin_opn(const gencode_in& m, key id) { return get_in_opn(m.opns, id); }
adeq_id get_gcin_opn_adeq(const gencode_in& m, key id) { return get_in_opn_adeq(m.opns, id); }
adeq_id get_gcin_opn_loop(const gencode_in& m, key id) { return get_in_opn_loop(m.opns, id); }
opn_kind get_gcin_opn_kind(const gencode_in& m, key id) { return get_in_opn_kind(m.opns, id); }
opn_origin get_gcin_opn_origin(const gencode_in& m, key id) { return get_in_opn_origin(m.opns, id); }
const std::string& get_gcin_opn_lib(const gencode_in& m, key id) { return get_in_opn_lib(m.opns, id); }
const std::string& get_gcin_opn_def(const gencode_in& m, key id) { return get_in_opn_def(m.opns, id); }
const std::vector<std::string>& get_gcin_opn_ref(const gencode_in& m, key id) { return get_in_opn_ref(m.opns, id); }
const std::string& get_gcin_opn_name(const gencode_in& m, key id) { return get_in_opn_name(m.opns, id); }
const Gen_archi::support& get_gcin_opn_support(const gencode_in& m, key id) { return get_in_opn_support(m.opns, id); }
std::int64_t get_gcin_opn_rank(const gencode_in& m, key id) { return get_in_opn_rank(m.opns, id); }
const times& get_gcin_opn_times(const gencode_in& m, key id) { return get_in_opn_times(m.opns, id); }
const std::vector<phase_kind>& get_gcin_opn_phase(const gencode_in& m, key id) { return get_in_opn_phase(m.opns, id); }
const args& get_gcin_opn_args(const gencode_in& m, key id) { return get_in_opn_args(m.opns, id); }
const std::vector<key>& get_gcin_opn_data_in(const gencode_in& m, key id) { return get_in_opn_data_in(m.opns, id); }
const std::vector<key>& get_gcin_opn_data_out(const gencode_in& m, key id) { return get_in_opn_data_out(m.opns, id); }
const std::vector<in_cond>& get_gcin_opn_conds(const gencode_in& m, key id) { return get_in_opn_conds(m.opns, id); }
const std::vector<std::pair<std::vector<in_cond>, key>>& get_gcin_opn_cond_cons(const gencode_in& m, key id) {
  return get_in_opn_cond_cons(m.opns, id);
}

// ---------------------------------------------------------------------------
// Queries

std::vector<key> get_gcin_data_consumers(const gencode_in& m, key d) {
  const detail::in_index& x = index_of(m);
  return detail::consumers_of(x.datas, x.opns, d);
}

bool equal_gcin_data_org(const gencode_in& m, key d1, key d2) {
  return equal_data_org(get_data(m.datas, d1), get_data(m.datas, d2));
}

key get_gcin_adeq_in_opn(const gencode_in& m, adeq_id id) { return detail::in_opn_of(index_of(m).opns, id); }

std::optional<key> get_gcin_adeq_in_opn_loop(const gencode_in& m, adeq_id id) { return index_of(m).opns.by_loop(id); }

std::vector<key> get_gcin_consumed_datas(const gencode_in& m, key id) {
  return detail::consumed_datas_of(index_of(m).datas, get_in_opn_adeq(m.opns, id));
}

std::vector<key> get_gcin_opns_sprt(const gencode_in& m, const Gen_archi::support& s) {
  return index_of(m).opns.on_support(s);
}

bool is_gcin_comm_prod(const gencode_in& m, key id) { return is_opn_comm_prod(m.opns, id); }
bool is_gcin_comm_cons(const gencode_in& m, key id) { return is_opn_comm_cons(m.opns, id); }
bool is_gcin_comm(const gencode_in& m, key id) { return is_opn_comm(m.opns, id); }
bool is_gcin_shared_prod(const gencode_in& m, key id) { return is_opn_shared_prod(m.opns, id); }
bool is_gcin_shared_cons(const gencode_in& m, key id) { return is_opn_shared_cons(m.opns, id); }
bool is_gcin_comm_shared(const gencode_in& m, key id) { return is_opn_comm_shared(m.opns, id); }
bool is_gcin_sync(const gencode_in& m, key id) { return is_opn_sync(m.opns, id); }
bool is_gcin_broadcast(const gencode_in& m, key id) { return is_opn_broadcast(m.opns, id); }
bool is_gcin_nobroadcast(const gencode_in& m, key id) { return is_opn_nobroadcast(m.opns, id); }
bool is_gcin_compute(const gencode_in& m, key id) { return is_opn_compute(m.opns, id); }
bool is_gcin_delay(const gencode_in& m, key id) { return is_opn_delay(m.opns, id); }
bool is_gcin_constant(const gencode_in& m, key id) { return is_opn_constant(m.opns, id); }
bool is_gcin_wait(const gencode_in& m, key id) { return is_opn_wait(m.opns, id); }
bool is_gcin_condo(const gencode_in& m, key id) { return is_condo(m.opns, id); }
bool in_gcin_phase(phase_kind p, const gencode_in& m, key id) { return in_phase(p, m.opns, id); }

key get_gcin_opr(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_opr(a, get_in_opn_support(m.opns, id));
}
key get_gcin_cnx(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_cnx(a, get_in_opn_support(m.opns, id));
}
key get_gcin_med(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_med(a, get_in_opn_support(m.opns, id));
}
const std::string& get_gcin_gate(const Gen_archi::archi& a, const gencode_in& m, key id) {
  return Gen_archi::get_support_gate(a, get_in_opn_support(m.opns, id));
}

key get_gcin_memory(const Gen_archi::archi& a, const gencode_in& m, key id) {
  if (is_opn_shared_cons(m.opns, id)) return Gen_archi::get_support_memory(a, get_in_opn_support(m.opns, id));
  return Gen_archi::find_opr_memory(a.mems, get_gcin_opr(a, m, id));
}

namespace detail {

std::vector<key> consumers_of(const data_index& datas, const opn_index& opns, key d) {
  std::vector<key> out;
  for (const consumer& c : get_data_cons(datas.table(), d)) {
    out.push_back(in_opn_of(opns, c.opn));
    if (const std::optional<key> twin = opns.by_loop(c.opn))
      if (datas.record(d, c.opn, cons_kind::Cond) != nullptr) out.push_back(*twin);
  }
  return out;
}

}  // namespace detail

}  // namespace Gen_in
