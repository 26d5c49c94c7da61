// A test tool: what the executing oracle of the tests (oracle.hpp) must
// know of an application to judge its generated executives, read from the
// saved result with the project's own reader.
//
//   oracle_model [-libs dir] app_adeq.cvn outdir
//
// It writes into outdir:
// - oracle_sigs.m4: one line per leaf definition that the processor files
//   call, m4_o_sig(`macro', parameters, kind), the kind a number (1 sensor,
//   2 actuator, 3 function, 4 constant, 5 Delay), and the macro of each
//   explode and implode of the schedule, by the type it carries;
// - oracle_model.h: the tables of the oracle's run-time (oracle.h): the
//   producers (a port of an operation; the copies of a Delay share one),
//   every operation of the permanent sequences, with its processor, its
//   macro and the names of the buffers its calls are given, by which the
//   oracle tells which operation a call runs; the producer each input must
//   hold (the source of its dependence, through the transfers), what it
//   writes and the conditions it runs under; the values written before the
//   loop, by buffer name; the media of the communication threads; the
//   values the conditions test.
//
// The dependences between computations are checked against the flattened
// application first: a dependence of the schedule that the algorithm does
// not have ends the tool with status 1.
//
// Status 0 when written; 1 with the reason on the standard error.
#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adequations/latency_adequation_multi.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "gencode/gen_adeq.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "graphs/unroll_flag.hpp"
#include "adequations/unroll.hpp"
#include "common/napp_v.hpp"
#include "tool_main.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

struct failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

bool is_data_port(const Types::int_port_ptr& p) {
  return p->cls == Types::port_class::Data_Port || p->cls == Types::port_class::Delay_Port;
}

bool is_condition_dependence(const AT::adeq_dependence& d) { return d.cls.condition_edge.has_value(); }

bool carries_data(const AT::adeq_dependence& d) {
  return d.cls.kind != Types::dependence_class::Precedence && !is_condition_dependence(d) && is_data_port(d.destination_port);
}

class model {
 public:
  // The copies of a Delay over the hyper-period share its memory, each
  // storing its value there in turn: the last of them in time stores the
  // value read in the next iteration.
  explicit model(const adequation_graph& g) : g_(g) {
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (!op->t_opn_status || !AT::is_delay(*op)) continue;
      const std::string name = AT::get_opn_full_display_name(g, id);
      const auto it = last_copy_.find(name);
      if (it == last_copy_.end() || later(id, it->second)) last_copy_[name] = id;
    }
  }
  bool later(adeq_id a, adeq_id b) const {
    const double ta = AT::get_opn_esfs(g_, a), tb = AT::get_opn_esfs(g_, b);
    return ta != tb ? ta > tb : AT::get_opn_copy_index(g_, a) > AT::get_opn_copy_index(g_, b);
  }
  // The Delay's copy stored last in the hyper-period.
  adeq_id last_copy(adeq_id id) const { return last_copy_.at(AT::get_opn_full_display_name(g_, id)); }

  // The computation, and its port, whose value a data of the graph is:
  // through the receives, sends, reads and writes that carry it.
  AT::adeq_data source(AT::adeq_data d) const {
    for (int guard = 0; guard < 10000; ++guard) {
      const AT::adeq_operation& op = Adequation_spec::operation_get(g_, d.opn);
      if (!AT::is_communication(op)) return d;
      if (AT::is_read_communication(op) || AT::is_receive_communication(op)) {
        const adeq_id from = AT::is_read_communication(op) ? Gen_adeq::get_writer(g_, d.opn) : Gen_adeq::get_sender(g_, d.opn);
        d = {from, d.port};
        continue;
      }
      const AT::adeq_dependence* in = nullptr;
      for (const AT::adeq_dependence& x : op.t_opn_pred_dependences)
        if (x.cls.kind != Types::dependence_class::Precedence && x.destination_port->cls != Types::port_class::Condition_Synchro)
          in = &x;
      if (in == nullptr) throw failure("no data arrives at " + AT::get_opn_full_display_name(g_, d.opn));
      d = {in->source, in->source_port};
    }
    throw failure("a cycle of transfers");
  }

  // The computations a data of a computation reaches, through the
  // transfers: (reader, its port).
  std::vector<AT::adeq_data> readers(const AT::adeq_data& d, bool through_transfers = true) const {
    std::vector<AT::adeq_data> out;
    std::vector<AT::adeq_data> todo{d};
    for (std::size_t guard = 0; !todo.empty() && guard < 100000; ++guard) {
      const AT::adeq_data x = todo.back();
      todo.pop_back();
      for (const AT::adeq_dependence& e : Adequation_spec::operation_get(g_, x.opn).t_opn_succ_dependences) {
        if (e.cls.kind == Types::dependence_class::Precedence || e.source_port->name != x.port->name) continue;
        const AT::adeq_operation& to = Adequation_spec::operation_get(g_, e.destination);
        if (AT::is_communication(to)) {
          if (!through_transfers) continue;
          for (const Types::int_port_ptr& p : to.t_opn_ports)
            if (p->dir != Types::direction::In && is_data_port(p)) todo.push_back({e.destination, p});
        } else if (!is_condition_dependence(e)) {
          out.push_back({e.destination, e.destination_port});
        }
      }
    }
    return out;
  }
  // A value changed in place along chains of input-output ports: the
  // ports that change the same buffer (on the same processor, with no
  // transfer between).
  std::vector<AT::adeq_data> chain(const AT::adeq_data& from) const {
    std::vector<AT::adeq_data> out, todo{from};
    std::set<std::pair<adeq_id, std::string>> seen;
    while (!todo.empty() && out.size() < 10000) {
      const AT::adeq_data d = todo.back();
      todo.pop_back();
      for (const AT::adeq_data& r : readers(d, false))
        if (r.port->dir == Types::direction::InOut && seen.emplace(r.opn, r.port->name).second) {
          out.push_back(r);
          todo.push_back(r);
        }
    }
    return out;
  }

  // The producer of a data: its name, shared by the copies of a Delay.
  int producer(const AT::adeq_data& d) {
    const AT::adeq_data s = source(d);
    const std::string name = AT::get_opn_full_display_name(g_, s.opn) + "." + s.port->name;
    const auto [it, added] = producers_.emplace(name, static_cast<int>(producer_names_.size()));
    if (added) {
      producer_names_.push_back(name);
      // The copies of a Constant on the operators are one value.
      const AT::adeq_operation& op = Adequation_spec::operation_get(g_, s.opn);
      std::string value_name = name;
      if (AT::is_constant(op) && op.t_opn_origin.kind == AT::origin_kind::Ihm) {
        value_name.clear();
        for (const std::string& x : op.t_opn_origin.path) value_name += "/" + x;
        value_name += "." + s.port->name;
      }
      value_key_.push_back(value_keys_.emplace(value_name, it->second).first->second);
    }
    return it->second;
  }
  bool is_constant(const AT::adeq_data& d) const {
    return AT::is_constant(Adequation_spec::operation_get(g_, source(d).opn));
  }
  // The copy of a Delay whose value the data is; -1 for any other producer.
  long copy_of(const AT::adeq_data& d) const {
    const AT::adeq_data s = source(d);
    const AT::adeq_operation& op = Adequation_spec::operation_get(g_, s.opn);
    return AT::is_delay(op) ? op.t_opn_copy_index : -1;
  }
  const std::vector<std::string>& producer_names() const { return producer_names_; }

  // The values a producer writes for the conditions, shared by the copies
  // of a Constant.
  void condition_value(int producer, std::int64_t v) { values_[value_key(producer)].insert(v); }
  // The branches of one conditioned output on the producer: its values are
  // those every such output has a branch for.
  void condition_branches(int producer, const std::set<std::int64_t>& vs) {
    auto [it, added] = branches_.emplace(value_key(producer), vs);
    if (!added) {
      std::set<std::int64_t> both;
      for (const std::int64_t v : vs)
        if (it->second.count(v)) both.insert(v);
      it->second = both;
    }
  }
  // By value key.
  std::map<int, std::set<std::int64_t>> values() const {
    std::map<int, std::set<std::int64_t>> out = values_;
    for (const auto& [p, vs] : branches_)
      if (!vs.empty()) out[p] = vs;
    return out;
  }
  int value_key(int producer) const { return value_key_[static_cast<std::size_t>(producer)]; }

 private:
  const adequation_graph& g_;
  std::map<std::string, adeq_id> last_copy_;
  std::map<std::string, int> producers_;
  std::vector<std::string> producer_names_;
  std::map<int, std::set<std::int64_t>> values_, branches_;
  std::vector<int> value_key_;
  std::map<std::string, int> value_keys_;
};

std::string processor_of(const AT::adeq_operation& op) {
  if (!op.t_opn_operator || AT::is_medium(*op.t_opn_operator)) return "";
  return AT::get_opr_name(*op.t_opn_operator);
}

std::string macro_of(const adequation_graph& g, adeq_id id) {
  const std::string lib = Gen_adeq::get_lib_name(g, id), def = Gen_adeq::get_def_name(g, id);
  return lib.empty() ? def : lib + "_" + def;
}

// The data ports of an operation read as data (inputs and input-output
// ports fed by a data dependence), then those it writes, each by port order.
std::vector<Types::int_port_ptr> by_order(std::vector<Types::int_port_ptr> v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  return v;
}

const AT::adeq_dependence* arriving(const AT::adeq_operation& op, const Types::int_port_ptr& p) {
  for (const AT::adeq_dependence& d : op.t_opn_pred_dependences)
    if (carries_data(d) && (d.destination_port == p || d.destination_port->name == p->name)) return &d;
  return nullptr;
}

// The names of the buffers that the calls of an operation are given, in
// the order of its arguments (its inputs, then its outputs and input-output
// ports): those of its own outputs (a Delay's memory too), and those of the
// data it reads or changes in place, as the operations or transfers that
// give them name them.
std::pair<std::vector<std::string>, std::vector<std::string>> buffer_names(const adequation_graph& g, adeq_id id,
                                                                           const std::vector<Types::int_port_ptr>& ins,
                                                                           const std::vector<Types::int_port_ptr>& outs) {
  const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
  const auto arriving_name = [&](const AT::adeq_dependence& d) {
    const bool transfer = AT::is_communication(Adequation_spec::operation_get(g, d.source));
    return Gen_adeq::get_data_name(g, transfer ? Gen_adeq::get_data_comm(g, d.source) : AT::adeq_data{d.source, d.source_port});
  };
  std::vector<std::string> own, read;
  for (const Types::int_port_ptr& p : ins) read.push_back(arriving_name(*arriving(op, p)));
  for (const Types::int_port_ptr& p : outs) {
    if (const AT::adeq_dependence* d = p->dir == Types::direction::InOut ? arriving(op, p) : nullptr) {
      read.push_back(arriving_name(*d));
      continue;
    }
    own.push_back(Gen_adeq::get_data_name(g, {id, p}));
    if (AT::is_delay(op)) own.push_back(Gen_adeq::get_alias_name(g, {id, p}));
  }
  return {own, read};
}

std::string names_array(const std::vector<std::string>& names) {
  std::string out = "(const char *const[]){";
  for (const std::string& n : names) out += c_string(n) + ", ";
  return out + "0}";
}

// A condition of an operation: {producer, copy, constant, value}; "" for
// the unconditioned one.
std::string condition_text(model& m, const AT::adeq_condition& c) {
  if (!c.variable || !c.value) return "";
  const int p = m.producer(*c.variable);
  m.condition_value(p, *c.value);
  std::ostringstream o;
  o << "{" << p << ", " << m.copy_of(*c.variable) << ", " << (m.is_constant(*c.variable) ? 1 : 0) << ", " << *c.value
    << "}";
  return o.str();
}

// The dependences between computations of a graph, as (producer, port) ->
// (reader, port), through the transfers: each operation by its display
// name, a Constant's copy on an operator by the Constant's.
std::string base_name(const adequation_graph& g, adeq_id id) {
  const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
  if (AT::is_constant(op) && op.t_opn_origin.kind == AT::origin_kind::Ihm) {
    std::string out;
    for (const std::string& s : op.t_opn_origin.path) out += "/" + s;
    return "/" + out;
  }
  return AT::get_opn_full_display_name(g, id);
}

std::set<std::string> computation_dependences(const adequation_graph& g, model* m) {
  std::set<std::string> out;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_status || !AT::is_calcul(*op)) continue;
    for (const AT::adeq_dependence& d : op->t_opn_pred_dependences) {
      if (!carries_data(d)) continue;
      const AT::adeq_data s = m ? m->source({d.source, d.source_port}) : AT::adeq_data{d.source, d.source_port};
      if (!AT::is_calcul(Adequation_spec::operation_get(g, s.opn))) continue;
      out.insert(base_name(g, s.opn) + "." + s.port->name + " -> " + base_name(g, id) + "." + d.destination_port->name);
    }
  }
  return out;
}

void write_model(const adequation_graph& g, const std::string& outdir) {
  model m(g);
  std::ostringstream entries, inits;
  std::set<std::string> init_names;
  // The operations that the processor files call.
  std::map<std::pair<std::string, std::string>, std::vector<adeq_id>> calls;  // (processor, macro) -> operations
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_status || !AT::is_calcul(*op) || AT::is_constant(*op)) continue;
    const std::string p = processor_of(*op);
    if (p.empty()) continue;
    calls[{p, macro_of(g, id)}].push_back(id);
  }
  std::size_t n_entries = 0;
  // An operation that starts in the first hyper-period: in a schedule that
  // runs past it, the transient sequence runs it too (the saved result does
  // not tell whether it does; the processor files do).
  const double hyper_period = static_cast<double>(Application::get_hyper_period());
  const auto early = [hyper_period](const AT::adeq_operation& op) {
    return hyper_period > 0.0 && op.t_opn_esfs < hyper_period;
  };
  // The operations of a processor and macro in the order of the schedule:
  // the oracle gives those that the buffers of their calls cannot tell
  // apart to those calls in that order.
  for (auto& [key, ids] : calls) {
    std::stable_sort(ids.begin(), ids.end(), [&](adeq_id a, adeq_id b) { return AT::get_opn_rank(g, a) < AT::get_opn_rank(g, b); });
    for (const adeq_id id : ids) {
      const std::vector<Types::code_generation_phase> phases = Gen_adeq::get_gen_phases(g, id);
      if (std::find(phases.begin(), phases.end(), Types::code_generation_phase::Loop) == phases.end()) continue;
      const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
      const char kind = AT::is_delay(op) ? 'm' : AT::is_constant(op) ? 'k' : 'f';
      std::vector<Types::int_port_ptr> ins, outs;
      // The inputs, then the outputs and input-output ports (each given
      // once, as the buffer it changes in place).
      for (const Types::int_port_ptr& p : op.t_opn_ports) {
        if (!is_data_port(p)) continue;
        if (p->dir != Types::direction::In)
          outs.push_back(p);
        else if (arriving(op, p) != nullptr)
          ins.push_back(p);
      }
      ins = by_order(ins);
      outs = by_order(outs);
      std::ostringstream args;
      int nargs = 0;
      const bool condo = op.t_opn_origin.kind == AT::origin_kind::Condition_Out;
      // A conditioned output: the condition, then each branch's value
      // and producer.
      std::ostringstream branches;
      int nbranches = 0;
      std::string condition = "{-1, -1, 0, 0}";
      if (condo) {
        std::map<int, std::set<std::int64_t>> taken;
        for (const AT::adeq_dependence& d : op.t_opn_pred_dependences)
          for (const AT::adeq_condition& c : d.conditions)
            if (c.variable && c.value && d.destination_port->name.rfind("condition_in", 0) != 0)
              taken[m.producer(*c.variable)].insert(*c.value);
        for (const auto& [p, vs] : taken) m.condition_branches(p, vs);
        for (const AT::adeq_dependence& d : op.t_opn_pred_dependences) {
          if (d.cls.kind == Types::dependence_class::Precedence) continue;
          if (!is_data_port(d.destination_port) || d.destination_port->dir == Types::direction::Out) continue;
          const AT::adeq_data s{d.source, d.source_port};
          if (d.destination_port->name.rfind("condition_in", 0) == 0) {
            const int p = m.producer(s);
            condition = "{" + std::to_string(p) + ", " + std::to_string(m.copy_of(s)) + ", " +
                        std::to_string(m.is_constant(s) ? 1 : 0) + ", 0}";
            continue;
          }
          for (const AT::adeq_condition& c : d.conditions)
            if (c.variable && c.value) {
              m.condition_value(m.producer(*c.variable), *c.value);
              branches << (nbranches++ ? ", " : "") << "{" << m.producer(s) << ", " << m.copy_of(s) << ", "
                       << (m.is_constant(s) ? 1 : 0) << ", " << *c.value << "}";
            }
        }
      }
      for (const Types::int_port_ptr& p : ins) {
        const AT::adeq_dependence* d = arriving(op, p);
        const AT::adeq_data s{d->source, d->source_port};
        args << (nargs++ ? ", " : "") << "{ORACLE_IN, " << m.producer(s) << ", " << m.copy_of(s) << ", "
             << (m.is_constant(s) ? 1 : 0) << ", -1, 0}";
      }
      for (const Types::int_port_ptr& p : outs) {
        const AT::adeq_dependence* d = p->dir == Types::direction::InOut ? arriving(op, p) : nullptr;
        if (d == nullptr) {
          args << (nargs++ ? ", " : "") << "{ORACLE_OUT, -1, -1, 0, " << m.producer({id, p}) << ", 0}";
          continue;
        }
        // A Constant changed in place: written once before the loop, it
        // holds the value the chain's last port wrote in the iteration
        // before.
        const AT::adeq_data s{d->source, d->source_port};
        std::string chain = "0";
        if (m.is_constant(s)) {
          chain = "(const int[]){";
          for (const AT::adeq_data& c : m.chain(s)) chain += std::to_string(m.producer(c)) + ", ";
          chain += "-1}";
        }
        args << (nargs++ ? ", " : "") << "{ORACLE_INOUT, " << m.producer(s) << ", " << m.copy_of(s) << ", "
             << (m.is_constant(s) ? 1 : 0) << ", " << m.producer({id, p}) << ", " << chain << "}";
      }
      std::ostringstream conds;
      int nconds = 0;
      for (const AT::adeq_condition& c : op.t_opn_conditions) {
        const std::string t = condition_text(m, c);
        if (!t.empty()) conds << (nconds++ ? ", " : "") << t;
      }
      const std::string name = AT::get_opn_full_display_name(g, id);
      const auto [own, read] = buffer_names(g, id, ins, outs);
      entries << "  {" << c_string(key.first) << ", " << c_string(key.second) << ", " << c_string(name) << ", "
              << names_array(own) << ", " << names_array(read) << ", '" << kind << "', " << op.t_opn_copy_index << ", "
              << (kind == 'm' && m.last_copy(id) == id ? 1 : 0) << ", " << nargs << ", "
              << (nargs ? "(const oracle_arg[]){" + args.str() + "}" : std::string("0")) << ", " << nconds << ", "
              << (nconds ? "(const oracle_cnd[]){" + conds.str() + "}" : std::string("0")) << ", " << (condo ? 1 : 0)
              << ", " << condition << ", " << nbranches << ", "
              << (nbranches ? "(const oracle_cnd[]){" + branches.str() + "}" : std::string("0")) << ", "
              << (early(op) ? 1 : 0) << "},\n";
      ++n_entries;
    }
  }
  // The values written before the loop: a Constant's and a Delay's, by the
  // name of the buffer of their value on every processor.
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_status || !(AT::is_constant(*op) || AT::is_delay(*op))) continue;
    for (const Types::int_port_ptr& p : op->t_opn_ports) {
      if (!is_data_port(p) || p->dir != Types::direction::Out) continue;
      const std::string buffer = Gen_adeq::get_data_name(g, {id, p});
      if (!init_names.insert(buffer).second) continue;
      inits << "  {" << c_string(buffer) << ", " << m.producer({id, p}) << ", " << (AT::is_constant(*op) ? 1 : 0)
            << ", " << (AT::is_delay(*op) ? AT::get_opn_copy_index(g, m.last_copy(id)) : -1) << "},\n";
    }
  }
  // The conditions of the transfers and of the operations: every variable
  // and its values, for the values a producer writes.
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_status) continue;
    for (const AT::adeq_condition& c : op->t_opn_conditions)
      if (c.variable && c.value) m.condition_value(m.producer(*c.variable), *c.value);
  }
  std::ostringstream h;
  h << "/* Written by oracle_model. */\n";
  h << "static const char *const oracle_producer_names[] = {\n";
  for (const std::string& n : m.producer_names()) h << "  " << c_string(n) << ",\n";
  h << "  0};\n";
  h << "static const int oracle_nproducers = " << m.producer_names().size() << ";\n";
  h << "static const oracle_entry oracle_entries[] = {\n" << entries.str() << "  {0}};\n";
  h << "static const int oracle_nentries = " << n_entries << ";\n";
  h << "static const oracle_init oracle_inits[] = {\n" << inits.str() << "  {0}};\n";
  h << "static const oracle_values oracle_condition_values[] = {\n";
  {
    const std::map<int, std::set<std::int64_t>> values = m.values();
    for (int p = 0; p < static_cast<int>(m.producer_names().size()); ++p) {
      const auto it = values.find(m.value_key(p));
      if (it == values.end() || it->second.empty()) continue;
      h << "  {" << p << ", " << it->first << ", " << it->second.size() << ", (const long[]){";
      bool first = true;
      for (const std::int64_t v : it->second) h << (first ? "" : ", ") << v, first = false;
      h << "}},\n";
    }
  }
  h << "  {-1, -1, 0, 0}};\n";
  // The media of the communication threads: (processor, gate) -> medium.
  const auto [lib, name] = Application::get_main_archi();
  const Types::architecture_ptr archi = Application::get_architecture(lib, name);
  h << "static const oracle_gate oracle_gates[] = {\n";
  for (const Types::connection& c : archi->connections) {
    int on_medium = 0;
    for (const Types::connection& x : archi->connections) on_medium += x.medium->name == c.medium->name;
    const int kind = c.medium->definition->bus == Types::bustype::Ram     ? 0
                     : c.medium->definition->bus == Types::bustype::SamPP ? 1
                     : c.medium->broadcast                                ? 3
                                                                          : 2;
    h << "  {" << c_string(c.opr->name) << ", " << c_string(c.gate.gate_name) << ", " << c_string(c.medium->name) << ", "
      << kind << ", " << on_medium << "},\n";
  }
  h << "  {0}};\n";
  std::ofstream(outdir + "/oracle_model.h") << h.str();
}

// The leaf definitions the processor files call, and the explodes and
// implodes that the adequation adds, one macro per type they carry
// ("Implode_prec_synchro" for precedences gathered).
void write_signatures(const adequation_graph& g, const std::string& outdir) {
  std::ostringstream o;
  std::set<std::string> added;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    const auto* c = std::get_if<AT::Calcul>(&op->t_opn_class);
    if (c == nullptr || !std::holds_alternative<Types::Internal>(c->algo_class)) continue;
    const std::string macro = macro_of(g, id);
    if ((macro.rfind("Implode", 0) == 0 || macro.rfind("Explode", 0) == 0) && added.insert(macro).second)
      o << "m4_define(`" << macro << "', `m4_o_sysop(`" << macro << "', $@)')\n";
  }
  for (const Types::algorithm_definition_ptr& d : Application::get_algo_definitions()) {
    if (!Types::is_atomic(*d) || std::holds_alternative<Types::Internal>(d->algo_class)) continue;
    const int kind = std::holds_alternative<Types::Sensor>(d->algo_class)     ? 1
                     : std::holds_alternative<Types::Actuator>(d->algo_class) ? 2
                     : std::holds_alternative<Types::Constant>(d->algo_class) ? 4
                     : std::holds_alternative<Types::Delay>(d->algo_class)    ? 5
                                                                              : 3;
    const std::string macro = d->library.empty() ? d->name : d->library + "_" + d->name;
    o << "m4_o_sig(`" << macro << "', " << d->arguments_names.size() << ", " << kind << ")\n";
  }
  std::ofstream(outdir + "/oracle_sigs.m4") << o.str();
}

int run(const std::string& file, const std::string& outdir) {
  Read::update_libraries();
  Application::close();
  std::optional<adequation_graph> read = Read::open_corvane_file(file);
  if (!read) throw failure(file + " holds no adequation result");
  adequation_graph g = Adequation_spec::copy_graph(*read);
  Adequation_spec::clean_operations_and_dependences(g);
  write_signatures(g, outdir);
  // The dependences of the schedule between computations against those of
  // the algorithm flattened (a multi-period application's copies named as
  // their original).
  {
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    Application::application& app = Application::current();
    app.napp_object = Fromalgo::convert_application(app, coords);
    Latency_adequation_multi::set_mp_flag();
    adequation_graph flat =
        Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*app.napp_object)));
    if (Unroll::multi_period()) Unroll::unroll_graph(flat);
    model m(g);
    const std::set<std::string> algorithm = computation_dependences(flat, nullptr);
    std::string missing;
    for (const std::string& d : computation_dependences(g, &m))
      if (!algorithm.count(d)) missing += "\n  " + d;
    if (!missing.empty()) {
      std::cerr << "dependences of the schedule that the algorithm does not have:" << missing << "\n";
      return 1;
    }
  }
  write_model(g, outdir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-libs" && i + 1 < argc)
      Read::add_library_directory(argv[++i]);
    else
      files.push_back(a);
  }
  if (files.size() != 2) {
    std::cerr << "usage: oracle_model [-libs dir] app_adeq.cvn outdir\n";
    return 2;
  }
  return Tool_main::run(argv[0], 1, [&] { return run(files[0], files[1]); });
}
