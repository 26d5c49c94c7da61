// The values of the text-entry parsers and of the hand-written file grammar
// written out, so that a table of cases states them in one text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/symbolic.hpp"
#include "files/nparse_cvn.hpp"
#include "expression_tree.hpp"

namespace Nparse_show {

// The templates are defined last, so that their bodies see every overload.
template <class T>
std::string join(const std::vector<T>& l, const std::string& sep);
// Declared ahead because the plain functions below call show on vectors and optionals.
// Argument-dependent lookup searches the namespaces of the argument types, not this one, so a
// later definition would not be found.
template <class T>
std::string show(const std::vector<T>& l);
template <class T>
std::string show(const std::optional<T>& o);

inline std::string show(const std::string& s) { return s; }
inline std::string show(std::int64_t i) { return std::to_string(i); }
inline std::string show(double x) { return Symbolic::string_of_float(x); }
// A bare string literal passed to show would land here and print "true", since pointer to bool is
// a standard conversion and beats the one to std::string. Wrap literals in std::string first.
inline std::string show(bool b) { return b ? "true" : "false"; }
inline std::string show(Nparse_cvn::unit) { return "()"; }
// The tree is in prefix form, so grouping is visible: n+1 comes out as "(+ n 1)".
inline std::string show(const Symbolic::expression& e) { return Expression_tree::tree(e); }

inline std::string show(Nport::nport_dir d) {
  switch (d) {
    case Nport::nport_dir::In: return "In";
    case Nport::nport_dir::Out: return "Out";
    // Every direction other than In and Out is written as InOut.
    default: return "InOut";
  }
}

inline std::string show(const Types::coord2d& c) {
  // Coordinates 1 and 2 give "@1,2"; any other alternative of the variant gives "@-", so a missing
  // position still shows.
  if (const auto* p = std::get_if<Types::Coord2d>(&c)) return "@" + std::to_string(p->x) + "," + std::to_string(p->y);
  return "@-";
}

inline std::string show(const Types::name_pair& n) { return "(" + n.first + ", " + n.second + ")"; }

inline std::string show(const Syscalls::reference_spec& r) {
  // The angle brackets stay even without arguments, while the square brackets appear only with a
  // repetition: "f<n;2>[3]" against "f<>".
  return r.name + "<" + join(r.args, ";") + ">" + (r.rep ? "[" + show(*r.rep) + "]" : "") + " " + show(r.period);
}
inline std::string show(const Syscalls::port_spec& p) {
  // Has no position at its end, unlike the text of a parsed_port.
  return show(p.dir) + " " + p.typ + " [" + show(p.size) + "] " + p.name;
}
inline std::string show(const Syscalls::condition_spec& c) { return c.port + " = " + show(c.value); }
inline std::string show(const Syscalls::dependence_end_spec& d) {
  // An end without a reference is a bare port, as "c" in "c -> r.i".
  return d.reference ? *d.reference + "." + d.port : d.port;
}
inline std::string show(const std::pair<Syscalls::dependence_end_spec, Syscalls::dependence_end_spec>& d) {
  return show(d.first) + " -> " + show(d.second);
}
inline std::string show(const Syscalls::definition_spec& d) { return d.name + "<" + join(d.params, ";") + ">"; }
inline std::string show(const Syscalls::duration_spec& d) { return show(d.opr) + " = " + show(d.duration); }

// The file grammar.

inline std::string show(const std::pair<std::int64_t, std::int64_t>& p) {
  // Just the two numbers, without the "@" that a Coord2d gets.
  return std::to_string(p.first) + "," + std::to_string(p.second);
}
inline std::string show(Types::code_generation_phase p) {
  switch (p) {
    case Types::code_generation_phase::Init: return "init";
    case Types::code_generation_phase::Loop: return "loop";
    case Types::code_generation_phase::End: return "end";
    // Catches every phase other than the three above.
    default: return "trans";
  }
}
inline std::string show(Types::bustype b) {
  switch (b) {
    case Types::bustype::SamPP: return "sampp";
    case Types::bustype::SamMP: return "sammp";
    default: return "ram";
  }
}
inline std::string show(const Types::gate_spec& g) { return "gate " + g.medium_type + " " + g.gate_name; }
inline std::string show(const Types::delay_range& r) { return "(" + show(r.first) + ", " + show(r.second) + ")"; }
inline std::string show(const Nparse_cvn::parsed_port& p) {
  return show(p.dir) + " " + p.typ + " [" + show(p.size) + "] " + p.name + " " + show(p.pos);
}
inline std::string show(const Nparse_cvn::parsed_reference& r) {
  // Unset description prints "none", and "abstract" is added only when the flag is set, as in
  // "(rlib, f)<n;2>[3] r @4,5 desc a ref period 2 abstract".
  return show(r.definition) + "<" + join(r.args, ";") + ">" + (r.rep ? "[" + show(*r.rep) + "]" : "") + " " + r.name +
         " " + show(r.pos) + " desc " + show(r.description) + " period " + show(r.period) +
         (r.abstract ? " abstract" : "");
}
inline std::string show(const Nparse_cvn::parsed_dependence& d) {
  // Any class other than Data and Iterate falls through to "precedence".
  const char* cls = d.cls == Nport::nport_class::Data ? "data" : d.cls == Nport::nport_class::Iterate ? "iterate"
                                                                                                     : "precedence";
  // The std::string is needed, as two character pointers cannot be added.
  return std::string(cls) + " " + show(d.source) + " -> " + show(d.destination);
}
inline std::string show(const Nparse_cvn::condition_block& b) {
  return "block(" + show(b.condition) + ") refs " + show(b.references) + " dpds " + show(b.dependences);
}
inline std::string show(const Architecture::operator_reference_spec& o) {
  return show(o.definition) + " " + o.name + " " + show(o.position);
}
inline std::string show(const Architecture::medium_reference_spec& m) {
  // The broadcast flag is written in both states, so a default is visible in the expected text.
  return show(m.definition) + " " + m.name + (m.broadcast ? " broadcast " : " no_broadcast ") + show(m.position);
}
inline std::string show(const Architecture::connection_spec& c) {
  return c.operator_name + "." + c.gate_name + " " + c.medium_name;
}

inline std::string show(const Nparse_cvn::algorithm_class& c) {
  using namespace Nparse_cvn;
  if (std::holds_alternative<Constant>(c)) return "constant";
  if (std::holds_alternative<Sensor>(c)) return "sensor";
  if (std::holds_alternative<Actuator>(c)) return "actuator";
  if (std::holds_alternative<Internal>(c)) return "internal";
  if (const auto* d = std::get_if<Delay>(&c)) return "delay" + show(d->range);
  // Whatever is left must be a Composite. An alternative added to the variant without a branch
  // above would make std::get throw std::bad_variant_access.
  const auto& k = std::get<Composite>(c);
  return "algorithm blocks " + show(k.blocks) + " phases " + show(k.phases);
}

inline std::string show(const Nparse_cvn::parsed_definition& d) {
  using namespace Nparse_cvn;
  if (const auto* a = std::get_if<Parsed_algorithm>(&d))
    return show(a->cls) + " " + a->name + "<" + join(a->params, ";") + "> ports " + show(a->ports) + " desc(" +
           a->description + ")";
  if (const auto* a = std::get_if<Parsed_architecture>(&d))
    return "architecture " + a->name + " " + show(a->coords) + " operators " + show(a->operators) + " main(" +
           a->main_operator + ") media " + show(a->media) + " connections " + show(a->connections) + " desc(" +
           a->description + ")";
  if (const auto* o = std::get_if<Parsed_operator>(&d))
    return "operator " + o->name + " gates " + show(o->gates) + " durations " + show(o->durations) + " desc(" +
           o->description + ") phases " + show(o->phases);
  // The last alternative is taken without a test, so a new kind of definition needs its own branch
  // before this line.
  const auto& m = std::get<Parsed_medium>(d);
  return "media " + m.name + " " + show(m.type) + " durations " + show(m.durations) + " desc(" + m.description + ")";
}

// Items joined by the separator.
template <class T>
std::string join(const std::vector<T>& l, const std::string& sep) {
  std::string out;
  // The separator goes before each item but the first, so one item has none and an empty list
  // gives an empty string. The call to show picks the overload for the item type, which lets lists
  // nest.
  for (std::size_t i = 0; i < l.size(); ++i) out += (i ? sep : "") + show(l[i]);
  return out;
}

template <class T>
std::string show(const std::vector<T>& l) {
  // Lists use "; " with a space, whereas arguments and parameters are joined with a bare ";". An
  // empty list is "[]".
  return "[" + join(l, "; ") + "]";
}

template <class T>
std::string show(const std::optional<T>& o) {
  // The value is read only when present; the item's own overload writes it.
  return o ? show(*o) : std::string("none");
}

}  // namespace Nparse_show
