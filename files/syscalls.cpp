/*
 * Carries out edits of a definition's references, ports and conditions by handing `checked` three
 * closures: the rules to test, the change, and the test of its effect. The three share the
 * caller's arguments by reference, so a value one closure moves away is gone for those after it.
 * List edits loop inside the closures, so a single frame covers the whole list and a refused item
 * stops the change of every other. Removals first drop repeated items, and a few plain setters go
 * straight to the model.
 */
#include "files/syscalls.hpp"

#include <unordered_set>

#include "common/cond.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"
#include "files/definition_chk.hpp"
#include "files/nport_chk.hpp"
#include "files/reference_chk.hpp"

namespace Syscalls {

using detail::checked;

namespace {

// The list without repeats, in the order of first occurrence: vertices by
// id, ports by record.
template <class T, class Key>
std::vector<T> distinct(const std::vector<T>& l, Key key) {
  // `l.front()` stands inside `decltype` and is never evaluated, so an empty list is fine here and
  // gives an empty result.
  std::unordered_set<decltype(key(l.front()))> seen;
  std::vector<T> kept;
  // `insert` reports false for a key already seen, so [a, b, a] gives [a, b].
  for (const T& x : l)
    if (seen.insert(key(x)).second) kept.push_back(x);
  return kept;
}
std::vector<vertex> distinct(const std::vector<vertex>& l) { return distinct(l, Basictypes::get_id); }
// Compares the address of the shared record, not the name: two handles on one record count as one
// port, while two records that look alike are both kept.
std::vector<nport> distinct(const std::vector<nport>& l) {
  return distinct(l, [](const nport& p) { return p.record().get(); });
}

}  // namespace

// ---------------------------------------------------------------------------
// References

void add_reference(const vertex& v, const opt_cond& c, definition& container) {
  checked([&] { Definition_chk::Pre::add_reference(v, c, container); },
          [&] { Definition::add_reference(v, c, container); },
          [&] { Definition_chk::Post::add_reference(v, c, container); });
}

vertex add_new_reference(const std::string& name, definition& called, std::vector<Symbolic::expression> args,
                         std::int64_t period, const opt_cond& c, const Types::coord2d& position,
                         definition& container) {
  (void)position;  // the editor places the new reference itself
  // The order matters for `args`: the pre-check reads them before the operation moves them away,
  // and the post-check is not given them. If the post-check raises, the caller gets no vertex
  // although the reference is in the container.
  return checked([&] { Definition_chk::Pre::add_new_reference(name, called, args, period, c, container); },
                 [&] { return Definition::add_new_reference(name, called, std::move(args), period, c, container); },
                 [&] { Definition_chk::Post::add_new_reference(name, called, period, container); });
}

void add_reference_list(const std::vector<reference_spec>& specs, definition& called, const opt_cond& c,
                        definition& container) {
  checked([&] { Definition_chk::Pre::add_reference_list(specs, called, c, container); },
          [&] {
            // Vertices are created only here, after the pre-check has passed the whole list: if
            // the third of three specs is refused, none of the three is created.
            for (const reference_spec& s : specs) {
              const vertex v = Reference::create(s.name, called, s.args, {.rep_fact = s.rep, .period = s.period});
              Definition::add_reference(v, c, container);
            }
          },
          [&] { Definition_chk::Post::add_reference_list(specs, called, container); });
}

void remove_reference_list(const std::vector<vertex>& refs, const opt_cond& c, definition& d) {
  // Both checks and the removal work on this same reduced list; with the raw one, a vertex given
  // twice would be removed a second time when it is already gone.
  const std::vector<vertex> l = distinct(refs);
  checked([&] { Definition_chk::Pre::remove_references(l, c, d); },
          [&] {
            for (const vertex& v : l) Definition::remove_reference(v, c, d);
          },
          [&] { Definition_chk::Post::remove_references(l, c, d); });
}

void set_reference_name(const std::string& name, const vertex& v) {
  checked([&] { Reference_chk::Pre::set_name(name, v); }, [&] { Reference::set_name(name, v); },
          [&] { Reference_chk::Post::set_name(name, v); });
}

void set_reference_args(std::vector<Symbolic::expression> args, const vertex& v) {
  // `args` is passed on without a move, unlike in `add_new_reference`, because the post-check
  // reads it again.
  checked([&] { Reference_chk::Pre::set_args(args, v); }, [&] { Reference::set_args(args, v); },
          [&] { Reference_chk::Post::set_args(args, v); });
}

void set_reference_abstract(const vertex& v) {
  // Raises before the next line is reached when a rule is broken; with no post-check to run,
  // `checked` is not used.
  Error::check([&] { Reference_chk::Pre::set_abstract(v); });
  Reference::set_abstract(v);
}

void set_reference_rep_fact(const Symbolic::expression& e, const vertex& v) { Reference::set_rep_fact(e, v); }

void set_reference_period(const vertex& v, std::int64_t period) { Reference::set_period(v, period); }

// ---------------------------------------------------------------------------
// Ports and conditions

void add_port(const nport& p, definition& d) {
  checked([&] { Definition_chk::Pre::add_port(p, d); }, [&] { Definition::add_port(p, d); },
          [&] { Definition_chk::Post::add_port(p, d); });
}

void add_new_port(nport_dir dir, const std::string& name, const Symbolic::expression& size, const std::string& typ,
                  definition& d) {
  // The fields of `port_spec` come in another order than the parameters; `typ` and `name` are both
  // strings, so swapping them would still compile.
  add_port_list({port_spec{dir, typ, size, name}}, d);
}

void add_port_list(const std::vector<port_spec>& specs, definition& d) {
  checked([&] { Definition_chk::Pre::add_port_list(specs, d); },
          [&] {
            for (const port_spec& s : specs)
              Definition::add_port(Nport::create(s.name, s.dir, Nport::nport_class::Data, s.typ, s.size, 0), d);
          },
          [&] { Definition_chk::Post::add_port_list(specs, d); });
}

void remove_port_list(const std::vector<nport>& ports, definition& d) {
  const std::vector<nport> l = distinct(ports);
  checked(
      [&] {
        // Errors are raised only after this loop ends, so the rules broken by several ports come
        // out in one report.
        for (const nport& p : l) Definition_chk::Pre::remove_port(p, d);
      },
      [&] {
        for (const nport& p : l) Definition::remove_port(p, d);
      },
      [&] {
        // Runs once the whole list is removed, so each port's check sees the definition without
        // the other listed ports too.
        for (const nport& p : l) Definition_chk::Post::remove_port(p, d);
      });
}

void set_port_name(const std::string& name, const nport& p, definition& d) {
  checked([&] { Nport_chk::Pre::set_port_name(name, p, d); }, [&] { Definition::set_port_name(name, p, d); },
          [&] { Nport_chk::Post::set_port_name(name, p, d); });
}

void set_port_size(const Symbolic::expression& size, const nport& p) { Nport::set_size(size, p); }

void add_condition_list(const std::vector<condition_spec>& specs, definition& d) {
  checked([&] { Definition_chk::Pre::add_condition_list(specs, d); },
          [&] {
            // The port is looked up by name for each spec, so specs ("c", 0) and ("c", 1) find the
            // same port and add two conditions on it, one for each value.
            for (const condition_spec& s : specs) {
              const nport port =
                  Definition::find_port([&](const nport& p) { return Definition_chk::is_int_input(p, s.port); }, d);
              Definition::add_condition(Cond::cond{port, s.value}, d);
            }
          },
          [&] { Definition_chk::Post::add_condition_list(specs, d); });
}

}  // namespace Syscalls
