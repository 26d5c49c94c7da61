/*
 * Turns the algorithm side of an application, held in the definition model, into file text. The
 * work descends from the application to its local definitions, then to each definition's ports,
 * condition blocks, references and dependences, and the pieces come back up as strings that are
 * concatenated. The functions here compute the fields and their order, while Write supplies most
 * line formats and the text around the algorithm section. Canvas positions come from the
 * coordinates manager, which is passed down and only read. The file is touched in one place, after
 * the whole text has been built.
 */
#include "files/write_v7.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "application/basic.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "files/error.hpp"
#include "files/write.hpp"

namespace Write_v7 {

namespace {

using Basictypes::vertex;
using Nport::nport;

// An unknown position is (0, 0), which is not written.
template <class Table, class Key>
Coord_mgr::position position_in(const Table& table, const Key& key) {
  // The lookup uses find on a const table, so writing a file adds no entries for ports or
  // references without coordinates.
  const auto it = table.find(key);
  return it == table.end() ? Coord_mgr::position{0, 0} : it->second;
}

// Input-output leaves the switch and takes the final return. Without a default label, a compiler
// can still warn when a new direction is not handled.
std::string symbol_of_direction(Nport::nport_dir d) {
  switch (d) {
    case Nport::nport_dir::In: return "?";
    case Nport::nport_dir::Out: return "!";
    case Nport::nport_dir::InOut: break;
  }
  return "&";
}

// The keyword of an atomic class other than the delay.
template <class K>
const char* word_of() {
  // Sensor and actuator are tested by type and any other class falls through to "constant", so a
  // new atomic class needs its own test here. Functions and delays do not reach this template, as
  // string_of_definition handles them first.
  if constexpr (std::is_same_v<K, Definition::Sensor>) return "sensor";
  if constexpr (std::is_same_v<K, Definition::Actuator>) return "actuator";
  return "constant";
}

std::string owner_of(const Definition::definition& d) { return "algorithm definition " + Definition::get_fq_name(d); }

// The repetition written between the brackets: the factor, then ":" and the
// port pairs "out<-in" of the iterate dependences from v to itself, the
// pairs in the reverse of the order of v's edges; "" for the factor 1
// without pairs.
std::string repetition_of(const vertex& v) {
  const std::string factor = Symbolic::string_of_expression(Reference::get_rep_fact(v));
  const std::vector<std::string> pairs = Reference::fold_succ_e(
      [&](const Basictypes::dependence& e, std::vector<std::string> acc) {
        // Both tests are needed: v's outgoing edges also hold its dependences towards other
        // references, which string_of_dependence writes as lines of their own.
        if (e.label.cls == Nport::nport_class::Iterate && Basictypes::equal(e.dst, v))
          acc.push_back(e.label.src->name + "<-" + e.label.dst->name);
        return acc;
      },
      v, std::vector<std::string>{});
  // The factor is compared as printed text. With pairs present even the factor 1 is written, since
  // the pairs need a factor before the colon.
  if (pairs.empty()) return factor == "1" ? "" : factor;
  std::string out = factor + ":";
  // With factor 3 and edges met in the order o to i, then p to q, the result is "3:p<-q,o<-i".
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (it != pairs.rbegin()) out += ",";
    out += *it;
  }
  return out;
}

// The condition blocks of a function: one per alternative, the block of an
// unconditioned body left out when it has neither reference nor dependence
// line.
std::string string_of_bodies(const Coord_mgr::coords_manager& coords, const Definition::definition& d) {
  return Definition::fold_implc(
      [&](const Definition::opt_cond& c, Definition::def_body& b, std::string out) {
        // Newest reference first: written from the last, in creation order.
        const std::vector<vertex> refs = Definition::Body::get_references(b);
        std::string references;
        for (auto it = refs.rbegin(); it != refs.rend(); ++it) references += string_of_reference(coords, *it);
        std::string dependences;
        // Iterate dependences and precedences without a call at both ends add an empty string, so
        // a body holding only such edges still counts as having no dependence line.
        b.get_graph().iter_edges_e([&](const Basictypes::dependence& e) { dependences += string_of_dependence(e); });
        // A conditioned alternative is kept even when empty. Only the "true" block can disappear.
        if (c || !references.empty() || !dependences.empty())
          out += Write::string_of_body(string_of_condition(c), references, dependences);
        return out;
      },
      d, std::string());
}

}  // namespace

std::string string_of_dpd_class(Nport::nport_class c) {
  switch (c) {
    case Nport::nport_class::Data: return "strong_precedence_data";
    case Nport::nport_class::Precedence: return "precedence";
    case Nport::nport_class::Iterate: break;
  }
  return "iterate";
}

// An absent flag counts as false. Both coordinates must be zero for the position to vanish: (0, 5)
// still gives "@0,5".
std::string string_of_position(std::optional<bool> leading_blank, Coord_mgr::position xy) {
  if (xy.first == 0 && xy.second == 0) return "";
  return (leading_blank.value_or(false) ? " @" : "@") + std::to_string(xy.first) + "," + std::to_string(xy.second);
}

std::string string_of_condition(const Definition::opt_cond& c) {
  return c ? c->port->name + " = " + std::to_string(c->value) + ";\n" : "true;\n";
}

std::string string_of_dependence(const Basictypes::dependence& d) {
  switch (d.label.cls) {
    case Nport::nport_class::Data:
      // A data end is described by its vertex together with its port, whereas a precedence end
      // below needs only the reference's name.
      return Write::string_of_dependence_line(string_of_dpd_class(d.label.cls),
                                              Error::string_of_data(d.src, d.label.src),
                                              Error::string_of_data(d.dst, d.label.dst));
    case Nport::nport_class::Precedence:
      if (!d.src.is_call() || !d.dst.is_call()) return "";
      return Write::string_of_dependence_line(string_of_dpd_class(d.label.cls), Reference::get_name(d.src),
                                              Reference::get_name(d.dst));
    case Nport::nport_class::Iterate: break;
  }
  return "";
}

std::string string_of_reference(const Coord_mgr::coords_manager& coords, const vertex& v) {
  const Definition::def_body* container = Reference::get_container(v);
  // A reference inside a body is attributed to the definition owning that body, so the body's
  // owner must be set. A reference without container is taken as the main one.
  const std::string owner = container != nullptr ? owner_of(*container->owner) : "the main reference";
  return Write::string_of_reference_line(
      {Definition::get_fq_name(Reference::get_def(v)), Reference::get_args(v), repetition_of(v),
       Reference::get_name(v), string_of_position(false, position_in(coords.refs, v)), Reference::get_description(v),
       Reference::get_period(v), Reference::is_abstract(v)},
      owner);
}

std::string string_of_ports(const Coord_mgr::coords_manager& coords, const port_groups& ports) {
  std::string out;
  // The loop runs over pointers to the tuple's vectors, so no port list is copied.
  for (const auto* group : {&std::get<0>(ports), &std::get<1>(ports), &std::get<2>(ports)}) {
    std::int64_t number = 0;
    for (const nport& p : *group) {
      if (p->cls != Nport::nport_class::Precedence)
        out += Write::string_of_port_line(symbol_of_direction(p->dir), p->typ, p->size, p->name, number,
                                          string_of_position(false, position_in(coords.ports, p)), p->period);
      // The number advances for skipped precedence ports too. For inputs made of a precedence
      // port, a and b, a gets 1 and b gets 2; counting only written ports would shift them. It
      // restarts at 0 for the next group.
      ++number;
    }
  }
  return out;
}

std::string string_of_definition(const Coord_mgr::coords_manager& coords, const Definition::definition& d) {
  const std::string& name = Definition::get_name(d);
  const std::string params = Basic::string_of_argsnames(Definition::get_params(d), ";");
  const std::string ports = string_of_ports(coords, Definition::get_ports(d));
  const std::string descr = Write::string_of_def_description(Definition::get_description(d), owner_of(d));
  return std::visit(
      [&](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        // The branches are chosen at compile time because k has a different type for each class:
        // only a delay's range is read, and only a function has bodies and code phases written.
        if constexpr (std::is_same_v<K, Definition::Function>) {
          return Write::string_of_def_header("algorithm", name, "", params, "") + ports + string_of_bodies(coords, d) +
                 Write::string_of_code_phases(Definition::get_phases(d)) + descr + "\n";
        } else {
          std::string header;
          if constexpr (std::is_same_v<K, Definition::Delay>)
            header = Write::string_of_def_header("memory", name, Write::string_of_range(k.range.first, k.range.second),
                                                 params, "");
          else
            header = Write::string_of_def_header(word_of<K>(), name, "", params, "");
          return header + ports + descr + "\n";
        }
      },
      Definition::get_class(d));
}

std::string string_of_algorithm_definitions(const Coord_mgr::coords_manager& coords, Napp_v::t& napp) {
  const std::vector<Definition::definition*> defs = Napp_v::get_all_local_defs_in_reverse_dep_order(napp);
  std::string out;
  // The list has callers before the definitions they call, so walking it backwards puts each
  // called definition first.
  for (auto it = defs.rbegin(); it != defs.rend(); ++it) out += string_of_definition(coords, **it);
  return out;
}

std::string main_algo_string(Napp_v::t& napp) {
  const std::optional<vertex> entry = Napp_v::get_entry_point(napp);
  if (!entry) return "";
  const Definition::definition& d = Reference::get_def(*entry);
  return Write::string_of_main_algo(Definition::get_lib(d), Definition::get_name(d), Reference::get_args(*entry));
}

std::string application_string(const Coord_mgr::coords_manager& coords, const Application::application& app) {
  if (!app.napp_object) return Write::application_text("", "");
  return Write::application_text(string_of_algorithm_definitions(coords, *app.napp_object),
                                 main_algo_string(*app.napp_object));
}

void application_save(const std::string& file_name, const Coord_mgr::coords_manager& coords, bool save_result,
                      const Adequation_spec::adequation_graph* graph, const Schedule::scheduler* schedules) {
  std::string text = application_string(coords, Application::current());
  // The result is appended to the same string, after the application text, so both go out in a
  // single write.
  if (save_result && graph != nullptr && schedules != nullptr) text += Write::string_of_result(*graph, *schedules);
  Basic::file_write(file_name, text);
}

}  // namespace Write_v7
