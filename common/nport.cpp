/*
 * Makes ports, reads and changes their records, and compares and prints them. Every port is built
 * by one lazily created state object, which holds the id counter and the three shared ports, so
 * creation through any of the helpers ends in the same `make`. The setters write to the shared
 * record and advance one common edit count, which `Napp::freeze` compares with the count of its
 * previous image to decide whether the known ports must be read again.
 */
#include "common/nport.hpp"

#include <string_view>

#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Nport {

namespace {

// The port counter and the ports made when the unit starts. Everything that
// draws a port id goes through here, so the shared ports always take the
// first ids of the run.
struct unit_state {
  Utils::Id_counter counter = Utils::create();
  nport prec_in;
  nport prec_out;
  nport dummy;

  unit_state() {
    // These calls use `make` directly. `create` would go through `state()`, whose static object is
    // still being built here, and entering that initialisation again is undefined behaviour.
    prec_in = make(precedence_in_name, nport_dir::In, nport_class::Precedence, prec_synchro_type,
                   Symbolic::Float{1.0}, 0);
    prec_out = make(precedence_out_name, nport_dir::Out, nport_class::Precedence, prec_synchro_type,
                    Symbolic::Float{1.0}, 0);
    dummy = make("__dummy", nport_dir::In, nport_class::Data, "__dummy_typ",
                 Symbolic::Float{static_cast<double>(Utils::min_int)}, 0);
  }

  nport make(const std::string& name, nport_dir dir, nport_class cls, const std::string& typ,
             const Symbolic::expression& size, std::int64_t period) {
    return nport(std::make_shared<port_record>(port_record{counter(), name, dir, cls, typ, size, period}));
  }
};

unit_state& state() {
  // Built on the first call, so static initialisers of other units can ask for ports whatever
  // order the units start in.
  static unit_state s;
  return s;
}

}  // namespace

const nport& precedence_in_port() { return state().prec_in; }
const nport& precedence_out_port() { return state().prec_out; }
const nport& dummy_port() { return state().dummy; }

nport create(const std::string& name, nport_dir dir, nport_class cls, const std::string& typ,
             const Symbolic::expression& size, std::int64_t period) {
  return state().make(name, dir, cls, typ, size, period);
}

nport create_with(const with& w, const nport& p) {
  // Even with no field given the result is a different port: it compares equal to p by name and
  // direction, but `same_content` is false because the id is new.
  return create(w.name.value_or(p->name), w.dir.value_or(p->dir), w.cls.value_or(p->cls), w.typ.value_or(p->typ),
                w.size.value_or(p->size), w.period.value_or(p->period));
}

nport condi_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create(condi_in_name, nport_dir::In, nport_class::Data, typ, size, period);
}
nport condi_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create(condi_out_name, nport_dir::Out, nport_class::Data, typ, size, period);
}
nport condo_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create(condo_in_name, nport_dir::In, nport_class::Data, typ, size, period);
}
nport condo_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create(condo_out_name, nport_dir::Out, nport_class::Data, typ, size, period);
}
nport explode_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create("i", nport_dir::In, nport_class::Data, typ, size, period);
}
nport implode_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period) {
  return create("o", nport_dir::Out, nport_class::Data, typ, size, period);
}
nport explode_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period, std::int64_t k) {
  return create(Printf::sprintf("%s%d", explode_out_prefix, k), nport_dir::Out, nport_class::Data, typ, size, period);
}
nport implode_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period, std::int64_t k) {
  return create(Printf::sprintf("%s%d", implode_in_prefix, k), nport_dir::In, nport_class::Data, typ, size, period);
}
nport condition_inp(std::int64_t k, std::int64_t period) {
  return create(Printf::sprintf("%s%d", condition_in_prefix, k), nport_dir::In, nport_class::Data, default_port_type,
                Symbolic::Float{1.0}, period);
}
std::function<nport(std::int64_t)> condition_inp(std::int64_t k) {
  // k is captured by value, so the function stays valid after this call returns. The two arguments
  // inside select the other overload. For example, `condition_inp(2)(10)` makes "condition_in_2"
  // with period 10, and calling the function again makes another port with another id.
  return [k](std::int64_t period) { return condition_inp(k, period); };
}

namespace {
// One count for all ports, tested only for being different, so a single edit makes the next
// `freeze` go over its whole port table. Creating a port does not count: `freeze` meets new ports
// through the definitions it images anew.
std::uint64_t& edits() {
  static std::uint64_t n = 0;
  return n;
}
}  // namespace

std::uint64_t edit_count() { return edits(); }

std::int64_t get_id(const nport& p) { return p->id; }
std::string get_string_id(const nport& p) { return std::to_string(p->id); }
// The reference points into the record, so it shows later renames and must not outlive the record.
const std::string& get_name(const nport& p) { return p->name; }
void set_name(const std::string& name, const nport& p) {
  // The name is part of the port order, so renaming a port while it is in a `Set` breaks the order
  // that set relies on; tables keyed by id are not affected. Writing the field without advancing
  // the count would let the next `freeze` reuse the old name.
  p->name = name;
  // Counted even when the new value equals the old one; that costs a second reading, not a wrong
  // image.
  ++edits();
}
nport_dir get_dir(const nport& p) { return p->dir; }
nport_class get_class(const nport& p) { return p->cls; }
void set_class(nport_class cls, const nport& p) {
  p->cls = cls;
  ++edits();
}
const std::string& get_typ(const nport& p) { return p->typ; }
const Symbolic::expression& get_size(const nport& p) { return p->size; }
void set_size(const Symbolic::expression& size, const nport& p) {
  p->size = size;
  ++edits();
}
std::int64_t get_period(const nport& p) { return p->period; }
void set_period(const nport& p, std::int64_t period) {
  p->period = period;
  ++edits();
}

nport_dir reverse_dir(nport_dir d) {
  switch (d) {
    case nport_dir::In:
      return nport_dir::Out;
    case nport_dir::Out:
      return nport_dir::In;
    case nport_dir::InOut:
      break;
  }
  return nport_dir::InOut;
}

int compare(const nport& p1, const nport& p2) {
  const int c = p1->name.compare(p2->name);
  // `std::string::compare` promises only a sign, so the result is brought to -1 or 1. The name
  // decides first: "b" In against "a" Out gives 1, though In is the lower direction.
  if (c != 0) return c < 0 ? -1 : 1;
  // The casts rely on the declaration order of the enum; "a" In against "a" Out compares 0 with 1
  // and gives -1.
  const int d1 = static_cast<int>(p1->dir), d2 = static_cast<int>(p2->dir);
  return d1 < d2 ? -1 : (d1 > d2 ? 1 : 0);
}

bool equal(const nport& p1, const nport& p2) { return compare(p1, p2) == 0; }

bool same_content(const nport& p1, const nport& p2) {
  if (p1.same(p2)) return true;
  const port_record& a = *p1;
  const port_record& b = *p2;
  // The id is tested first, so ports created separately are told apart before any string or size
  // expression is compared.
  return a.id == b.id && a.name == b.name && a.dir == b.dir && a.cls == b.cls && a.typ == b.typ &&
         a.size == b.size && a.period == b.period;
}

bool is_precedence(const nport& p) {
  // By direction first, then the name (whose length differs from most).
  static constexpr std::string_view in = precedence_in_name, out = precedence_out_name;
  switch (p->dir) {
    case nport_dir::In: return p->name == in;
    case nport_dir::Out: return p->name == out;
    // An InOut port is refused whatever its name.
    default: return false;
  }
}

// Only the start of the name is tested, not the number after it, the direction or the class, so a
// rename can change the answer.
bool is_condition_inp(const nport& p) { return p->name.starts_with(condition_in_prefix); }

std::string cls_string(nport_class cls) {
  switch (cls) {
    case nport_class::Data:
      return "Data";
    case nport_class::Precedence:
      return "Precedence";
    case nport_class::Iterate:
      break;
  }
  return "Iterate";
}

std::string dir_string(nport_dir dir) {
  switch (dir) {
    case nport_dir::In:
      return "In";
    case nport_dir::Out:
      return "Out";
    case nport_dir::InOut:
      break;
  }
  return "I/O";
}

std::string to_string(const nport& p) {
  return Printf::sprintf("Port: %s\nType: %s\nDir: %s\nClass: %s", p->name, p->typ, dir_string(p->dir),
                         cls_string(p->cls));
}

}  // namespace Nport
