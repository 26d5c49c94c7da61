// Algorithm definitions and references: creation, ports, references, the
// content tuples, lookups and printers.
#include "application/algorithm.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "application/algorithm_detail.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/ordered_table.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Algorithm {

using Types::direction;
using Types::port_class;

// Builds algorithm definitions, answers questions about them and prints their paths and ports. The
// creators of the different kinds all end in one `create`, which registers the definition with the
// application, then tries its ports, references and dependences in that order and gathers the
// refusals into one Failure. A `port_adder` and a `def_index` carry the state that the steps of
// one creation share, and the lookups and lists read the definitions the application holds. `init`
// installs the hyper-period function in the application's hook, so it has to run before that hook
// is used.
void init() { Application::hyper_period_hook() = get_hyper_period; }

// ---------------------------------------------------------------------------
// Shared helpers

namespace detail {

// The format is translated before the name goes in, so the translation key is the constant text
// with its %s, not the finished message.
std::string defined_twice(const char* format, const std::string& name) {
  return Printf::sprintf(I18n::ftransl(format), name) + I18n::transl(":") + " " +
         I18n::transl("ignoring second definition.");
}

// Reports a broken expectation of the program, as opposed to a refusal of what the user wrote: for
// "find_port" the message is "Internal error [Algorithm.find_port]".
void internal_error(const char* function) { throw Failure(std::string("Internal error [Algorithm.") + function + "]"); }

// The index answers null for an unknown name. Here that becomes an internal error, so callers can
// dereference the result at once.
reference_ptr find_reference(const def_index& idx, const std::string& name) {
  reference_ptr r = idx.reference(name);
  if (!r) internal_error("find_reference");
  return r;
}

// The name alone decides: where an input and an output share a name, the one earlier in the port
// list is returned. Null when no port has the name, which each caller has to handle.
port_ptr own_port(const algorithm_definition_ptr& d, const std::string& name) {
  for (const auto& p : d->ports)
    if (p->name == name) return p;
  return nullptr;
}

// Groups the ports as inputs, then outputs, then input/outputs, each group in the order
// `ports_order_sort` gives it. `port_adder::finish` stores this grouping in the definition.
std::vector<port_ptr> sorted_ports(const std::vector<port_ptr>& ports) {
  const auto [ins, outs, inouts] = Port::ports_order_sort(ports);
  std::vector<port_ptr> all;
  all.reserve(ports.size());
  all.insert(all.end(), ins.begin(), ins.end());
  all.insert(all.end(), outs.begin(), outs.end());
  all.insert(all.end(), inouts.begin(), inouts.end());
  return all;
}

}  // namespace detail

namespace {

bool has_port(const algorithm_definition_ptr& d, const std::string& name, direction dir) {
  return std::any_of(d->ports.begin(), d->ports.end(),
                     [&](const port_ptr& p) { return Port::port_equal_ext(p, name, dir); });
}

bool has_inout_port(const algorithm_definition_ptr& d) {
  return std::any_of(d->ports.begin(), d->ports.end(), [](const port_ptr& p) { return p->dir == direction::InOut; });
}

// The order 0 given here is provisional: a port that goes through `port_adder` gets the next free
// order of its definition instead.
port_ptr precedence_port(const char* name, direction dir) {
  return Port::create<Symbolic::expression>(name, dir, "prec_synchro", Symbolic::Float{1.0},
                                            port_class::Precedence_Port, 0, Types::No_coord{}, 0);
}

}  // namespace

port_ptr precedence_out_port() { return precedence_port("precedence_out", direction::Out); }
port_ptr precedence_in_port() { return precedence_port("precedence_in", direction::In); }

// ---------------------------------------------------------------------------
// Creation

namespace {

// A reference to add, or the failure its description met while it was
// read (a repetition that cannot be taken), reported in its turn.
struct reference_item {
  reference_description description;
  // When set, `create` throws it in the item's turn, and neither the reference nor its Iterate
  // dependences are added.
  std::optional<std::string> failure;
};

// The references and dependences come from two sources: `references(f)`
// calls f on each reference item in turn, `dependences(f)` on each
// dependence description, so that a caller holding them in another form
// hands them over one by one without a list of its own; `nb_references` and
// `nb_dependences` are their numbers.
template <class References, class Dependences>
void create(const std::string& library, const std::string& name, Types::algorithm_class algo_class,
            std::vector<std::string> arguments_names, const std::vector<port_ptr>& ports,
            std::size_t nb_references, const References& references, std::size_t nb_dependences,
            const Dependences& dependences, Types::coord2d dimension, std::string description,
            std::vector<Types::code_generation_phase> code_phases,
            std::vector<Types::Port_condition> conditions = {}) {
  // Checked before anything is built, so a duplicate name leaves the application as it was. The
  // failures reported at the end of this function come after the registration.
  if (Application::algo_definition_exists(library, name))
    throw Failure(detail::defined_twice("Definition %s defined twice", name));
  auto d = std::make_shared<Types::algorithm_definition>();
  d->library = library;
  d->name = name;
  d->algo_class = std::move(algo_class);
  d->arguments_names = std::move(arguments_names);
  d->dimension = dimension;
  d->description = std::move(description);
  d->code_phases = std::move(code_phases);
  d->conditions = std::move(conditions);
  // Registered before its contents are tried. When the gathered Failure is thrown at the end, the
  // definition is still in the application with the items that were accepted; this function does
  // not take it out again.
  Application::algo_definition_add(d);

  // Each item is tried on its own; the messages of the refused ones are
  // reported together at the end.
  std::string errors;
  // Only a Failure is gathered; any other exception leaves `create` at once. Each message is put
  // after a line break, so the combined text begins with one.
  auto attempt = [&errors](auto&& item) {
    try {
      item();
    } catch (const Failure& e) {
      errors += "\n" + e.msg();
    }
  };
  detail::port_adder adder(d);
  // The precedence ports go before the given ones. For a Delay the adder refuses any port whose
  // direction already has a non-precedence port, so after the data ports they would be refused.
  attempt([&] { adder.add(precedence_out_port()); });
  attempt([&] { adder.add(precedence_in_port()); });
  for (const auto& p : ports) attempt([&] { adder.add(p); });
  // The accepted ports reach the definition only here. It has to come before the references, since
  // `add_reference` looks at the definition's ports to refuse a reference beside Input/Output
  // ports.
  adder.finish();

  detail::def_index idx(d);
  idx.reserve(nb_references, nb_dependences);
  d->references.reserve(d->references.size() + nb_references);
  d->dependences.reserve(d->dependences.size() + nb_dependences);
  references([&](const reference_item& item) {
    attempt([&] {
      if (item.failure) throw Failure(*item.failure);
      const reference_description& r = item.description;
      detail::add_reference(idx, r);
      if (!r.repetition) return;
      // A repetition that lists iteration pairs makes the reference feed itself: each pair gives
      // an Iterate dependence from its output port to its input port, under the reference's own
      // condition. The reference is already in at this point, so both ends can be found, and it
      // stays in if a pair is refused.
      const auto* it = std::get_if<Types::Factor_with_iterations>(&*r.repetition);
      if (!it) return;
      // A refused pair skips the pairs after it.
      for (const auto& pair : it->iterations) {
        const iteration_ports ends = iteration_ports_of_pair(pair);
        detail::add_dependence(library, name, idx,
                               {{r.name, ends.output}, {r.name, ends.input}, dependence_class::Iterate, r.condition},
                               true, true);
      }
    });
  });
  // The dependences come after every reference has been tried, so they may name references in
  // whatever order they were listed. One that names a refused reference is tried on its own like
  // the others.
  dependences([&](const dependence_description& dd) {
    attempt([&] { detail::add_dependence(library, name, idx, dd, true, true); });
  });
  // A definition given whole keeps the periods it is given; those it
  // leaves out are aligned once every dependence is in.
  for (const std::string& e : detail::align_read_periods(d)) errors += "\n" + e;
  if (!errors.empty()) throw Failure(errors);
}

}  // namespace

void definition_create(const std::string& library, const std::string& name, Types::algorithm_class algo_class,
                       std::vector<std::string> arguments_names, const std::vector<port_ptr>& ports,
                       const std::vector<reference_description>& references,
                       const std::vector<dependence_description>& dependences, Types::coord2d dimension,
                       std::string description, std::vector<Types::code_generation_phase> code_phases) {
  // The descriptions here carry repetitions that have already been read, so no item brings a
  // failure with it. The two lambdas only walk the caller's lists, which must outlive the call.
  create(
      library, name, std::move(algo_class), std::move(arguments_names), ports, references.size(),
      [&references](const auto& f) {
        for (const auto& r : references) f(reference_item{r, std::nullopt});
      },
      dependences.size(),
      [&dependences](const auto& f) {
        for (const auto& dd : dependences) f(dd);
      },
      dimension, std::move(description), std::move(code_phases));
}

namespace {

// The path of the kinds that have no references or dependences of their own: both lists are passed
// empty, and the kinds differ by class and code generation phases.
void simple_create(const std::string& library, const std::string& name, Types::algorithm_class cls,
                   std::vector<std::string> arguments_names, const std::vector<port_ptr>& ports,
                   Types::coord2d dimension, std::string description,
                   std::vector<Types::code_generation_phase> phases) {
  definition_create(library, name, std::move(cls), std::move(arguments_names), ports, {}, {}, dimension,
                    std::move(description), std::move(phases));
}

// Built during static initialisation, so the creators below must not be called from the static
// initialisers of another source file, where this list might not be filled yet.
const std::vector<Types::code_generation_phase> all_phases{
    Types::code_generation_phase::Init, Types::code_generation_phase::Loop, Types::code_generation_phase::End};

}  // namespace

// A constant takes part in the Init phase alone, while the other simple kinds are given Init, Loop
// and End.
void constant_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description) {
  simple_create(library, name, Types::Constant{}, std::move(arguments_names), ports, dimension, std::move(description),
                {Types::code_generation_phase::Init});
}

void internal_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description) {
  simple_create(library, name, Types::Internal{}, std::move(arguments_names), ports, dimension, std::move(description),
                all_phases);
}

void sensor_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                   const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description) {
  simple_create(library, name, Types::Sensor{}, std::move(arguments_names), ports, dimension, std::move(description),
                all_phases);
}

void actuator_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description) {
  simple_create(library, name, Types::Actuator{}, std::move(arguments_names), ports, dimension, std::move(description),
                all_phases);
}

// The class matters to the ports as well: the adder turns a Delay's data ports into `Delay_Port`
// and accepts at most one non-precedence port per direction.
void delay_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                  const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description,
                  Types::delay_range range) {
  simple_create(library, name, Types::Delay{std::move(range)}, std::move(arguments_names), ports, dimension,
                std::move(description), all_phases);
}

void operation_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                      const std::vector<port_ptr>& ports, std::vector<body_item> bodies,
                      Types::coord2d dimension, std::string description,
                      std::vector<Types::code_generation_phase> code_phases) {
  // Counted before any body is read by `create`, because the bodies are emptied as they are
  // consumed and `create` needs the totals to reserve its lists.
  std::size_t nb_references = 0, nb_dependences = 0;
  std::vector<condition_type> conditions;
  conditions.reserve(bodies.size());
  std::vector<Types::Port_condition> port_conditions;
  std::set<Types::Port_condition> seen;
  for (const auto& body : bodies) {
    nb_references += body.references.size();
    nb_dependences += body.dependences.size();
    // `conditions[i]` stays in step with `bodies[i]`; the references and the dependences of body i
    // are both given a copy of it.
    conditions.push_back(condition_create(body.condition));
    // Port conditions are listed once each, in the order they first appear, and constant ones are
    // left out. With bodies under x=1, x=2, x=1 and a constant, the list is x=1, x=2. A body
    // without references still has its condition listed.
    if (const auto* c = std::get_if<Types::Port_condition>(&conditions.back()); c != nullptr && seen.insert(*c).second)
      port_conditions.push_back(*c);
  }
  // The items are moved out of the bodies one by one as the definition takes
  // them, and each body's list is freed once taken: the bodies are not used
  // again.
  const auto references = [&](const auto& f) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      for (auto& r : bodies[i].references) {
        reference_item item{{std::move(r.name), std::move(r.definition.first), std::move(r.definition.second),
                             std::move(r.arguments_values), conditions[i], r.position, std::nullopt,
                             std::move(r.description), r.period, r.abstract},
                            std::nullopt};
        // The failure is caught here and carried in the item. Thrown from this lambda, it would
        // pass outside the `attempt` in `create` and abandon the remaining references and all the
        // dependences.
        try {
          item.description.repetition = get_repetition(r.repetition, ports);
        } catch (const Failure& e) {
          item.failure = e.msg();
        }
        f(item);
      }
      // Swapping with an empty vector releases the storage, which `clear` would keep. The lambda
      // can therefore run only once for a given set of bodies.
      std::vector<file_reference>().swap(bodies[i].references);
    }
  };
  const auto dependences = [&](const auto& f) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      for (auto& dp : bodies[i].dependences)
        f(dependence_description{std::move(dp.source), std::move(dp.destination), dp.dpd_class, conditions[i]});
      std::vector<file_dependence>().swap(bodies[i].dependences);
    }
  };
  create(library, name, Types::Operation{}, std::move(arguments_names), ports, nb_references, references,
         nb_dependences, dependences, dimension, std::move(description), std::move(code_phases),
         std::move(port_conditions));
}

namespace detail {

// Reads the definition's ports once, so that a run of additions need not search them again. The
// names and counts are then kept up by `add`, so the definition's ports must not be changed by
// other means before `finish`.
port_adder::port_adder(algorithm_definition_ptr d) : d_(std::move(d)) {
  for (const auto& q : d_->ports) {
    names_.emplace(q->name, q->dir);
    // Precedence ports are not counted, which lets a Delay have its precedence ports besides one
    // input and one output.
    if (q->cls != port_class::Precedence_Port) ++others_[static_cast<std::size_t>(q->dir)];
    // One past the largest order present: after 0, 1 and 4 comes 5. Gaps are not filled.
    next_order_ = std::max(next_order_, q->order + 1);
  }
}

bool port_adder::has(const std::string& name, direction dir) const { return names_.count({name, dir}) != 0; }

// All the checks come before any change, so a refused port leaves the adder ready for the next
// one. Accepted ports wait in `added_` until `finish`. An input and an output may share a name; an
// input and an Input/Output may not, whichever comes first.
void port_adder::add(const port_ptr& p) {
  switch (p->dir) {
    case direction::InOut:
      if (has(p->name, direction::In)) throw Failure("An input port named " + p->name + " already exists.");
      // The counterpart of the check in `add_reference`: a definition has either Input/Output
      // ports or references, and each side refuses what would mix them.
      if (!Types::is_atomic(*d_)) throw Failure("Input/Output ports are restricted to atomic operations.");
      break;
    case direction::In:
      if (has(p->name, direction::InOut)) throw Failure("An Input/Output named " + p->name + " already exists.");
      break;
    case direction::Out:
      break;
  }
  if (has(p->name, p->dir))
    throw Failure(detail::defined_twice("Port %s defined twice (with the same direction)", p->name));
  const bool delay = Types::is_delay(d_->algo_class);
  // The port being added is tested whatever its own class, so even a precedence port is refused
  // once the direction has a counted one. That is why precedence ports have to come first.
  if (delay && others_[static_cast<std::size_t>(p->dir)] != 0) throw Failure("A port with this direction already exists.");

  const port_class cls = delay && p->cls == port_class::Data_Port ? port_class::Delay_Port : p->cls;
  // After every port there: it goes last among the ports of its direction.
  added_.push_back(Port::create(p->name, p->dir, p->type_name, p->dim, cls, next_order_++, p->position, p->period));
  // Recorded at once, although the definition gets the port only at `finish`: a second port of the
  // same name and direction in the same batch is thus refused.
  names_.emplace(p->name, p->dir);
  if (cls != port_class::Precedence_Port) ++others_[static_cast<std::size_t>(p->dir)];
}

// Merges and sorts once for the whole batch rather than once per port. With nothing accepted, the
// definition's list is left untouched; after a merge the adder can take further ports.
void port_adder::finish() {
  if (added_.empty()) return;
  std::vector<port_ptr> ports = d_->ports;
  ports.insert(ports.end(), added_.begin(), added_.end());
  d_->ports = sorted_ports(ports);
  added_.clear();
}

}  // namespace detail

// Each call reads all the ports again and sorts them, so for several ports one shared `port_adder`
// costs less.
void port_add(const algorithm_definition_ptr& d, const port_ptr& p) {
  detail::port_adder adder(d);
  adder.add(p);
  adder.finish();
}

// Only builds the reference. The checks on its name, its period and the ports of its definition
// are in `detail::add_reference`, which also attaches it.
reference_ptr reference_create(const reference_description& r) {
  auto ref = Types::make_reference();
  ref->name = r.name;
  ref->period = r.period;
  ref->definition = Application::get_algo_definition(r.library, r.definition);
  ref->arguments_values = r.arguments_values;
  ref->condition = r.condition;
  ref->position = r.position;
  ref->repetition = r.repetition;
  ref->description = r.description;
  ref->abstract = r.abstract;
  return ref;
}

// Everything is checked before the definition or the index is touched, so a refusal changes
// neither.
void detail::add_reference(def_index& idx, const reference_description& r) {
  const algorithm_definition_ptr callee = Application::get_algo_definition(r.library, r.definition);
  const algorithm_definition_ptr& d = idx.definition();
  if (idx.reference(r.name)) throw Failure("Reference " + r.name + " defined twice: " + "ignoring second definition.");
  if (has_inout_port(d)) throw Failure("Cannot add a reference to a definition with Input/Output ports.");
  // A callee with references of its own restricts the period, since its contents have periods too;
  // a callee without references accepts any period here.
  if (!callee->references.empty() && !multiple(r.period, callee->references))
    throw Failure("Authorized values for the period of " + callee->name + " are <" +
                  std::to_string(get_hyper_period(callee)) + ">  or a multiple of it.");
  reference_ptr ref = reference_create(r);
  // The list and the index are updated together. A reference added to the list alone would escape
  // the duplicate test above and could not be found by the dependences that follow.
  d->references.push_back(ref);
  idx.add_reference(ref);
}

void reference_add(const std::string& library, const std::string& name, const reference_description& r) {
  Application::get_algo_definition(r.library, r.definition);
  detail::def_index idx(Application::get_algo_definition(library, name));
  detail::add_reference(idx, r);
}

// ---------------------------------------------------------------------------
// Contents

condition_type condition_create(const condition_content& c) {
  // The constant form holds only the values 0 and 1 without a port; anything else keeps the port
  // form. So no port with 1 gives a constant, port x with 0 gives a port condition, and no port
  // with 2 gives a port condition with an empty name.
  if (!c.port.empty() || (c.value != 0 && c.value != 1)) return Types::Port_condition{c.port, c.value};
  return Types::Constant_condition{c.value};
}

// Undoes `condition_create`: contents converted there and back compare equal, which
// `get_def_cnd_content_from_id` needs when it selects by condition.
condition_content get_cnd_content(const condition_type& c) {
  if (const auto* p = std::get_if<Types::Port_condition>(&c)) return {p->port, p->value};
  return {"", std::get<Types::Constant_condition>(c).value == 0 ? 0 : 1};
}

reference_content get_rfc_content(const reference_ptr& r) {
  return {r->name,     r->definition->library, r->definition->name, r->arguments_values, get_cnd_content(r->condition),
          r->position, r->repetition,          r->description,      r->period,           r->abstract};
}

reference_content get_rfc_content_from_id(const std::string& library, const std::string& name,
                                          const std::string& reference) {
  return get_rfc_content(find_reference(reference, Application::get_algo_definition(library, name)));
}

std::int64_t get_rfc_period(const reference_ptr& r) { return r->period; }

definition_content get_def_content(const algorithm_definition_ptr& d) {
  definition_content c{d->library, d->name, d->algo_class, d->arguments_names, d->ports,
                       {},         {},      d->dimension,  d->description,     d->code_phases, {}};
  for (const Types::Port_condition& k : d->conditions) c.conditions.push_back({k.port, k.value});
  c.references.reserve(d->references.size());
  for (const auto& r : d->references) c.references.push_back(get_rfc_content(r));
  c.dependences.reserve(d->dependences.size());
  for (const auto& dp : d->dependences) c.dependences.push_back(get_dpd_content(dp));
  return c;
}

definition_content get_def_content_from_id(const std::string& library, const std::string& name) {
  return get_def_content(Application::get_algo_definition(library, name));
}

definition_content get_def_cnd_content_from_id(const std::string& library, const std::string& name,
                                               const condition_content& c) {
  definition_content content = get_def_content_from_id(library, name);
  // The filtering works on the content tuple just built, so the definition itself keeps all its
  // references and dependences. Ports and the list of conditions are returned unfiltered.
  std::erase_if(content.references, [&c](const reference_content& r) { return r.condition != c; });
  std::erase_if(content.dependences, [&c](const dependence_content& dp) { return dp.condition != c; });
  return content;
}

// ---------------------------------------------------------------------------
// Lookups

reference_ptr find_reference(const std::string& reference, const algorithm_definition_ptr& d) {
  // A linear search, enough for single lookups; code that makes many lookups in one definition
  // goes through a `def_index` instead.
  for (const auto& r : d->references)
    if (r->name == reference) return r;
  detail::internal_error("find_reference");
}

const std::vector<reference_ptr>& get_references(const algorithm_definition_ptr& d) { return d->references; }
void set_references(const algorithm_definition_ptr& d, std::vector<reference_ptr> references) {
  // Replaces the list as given, without the name and period checks of `add_reference`; a
  // `def_index` built earlier is not told of the change.
  d->references = std::move(references);
}
const std::vector<port_ptr>& get_ports(const algorithm_definition_ptr& d) { return d->ports; }
// Stored as given: neither the checks of `port_adder` nor the grouping by direction is applied.
void set_ports(const algorithm_definition_ptr& d, std::vector<port_ptr> ports) { d->ports = std::move(ports); }

port_ptr find_port(const std::string& port, const algorithm_definition_ptr& d) {
  port_ptr p = detail::own_port(d, port);
  if (!p) detail::internal_error("find_port");
  return p;
}

bool definition_equal(const algorithm_definition_ptr& a, const algorithm_definition_ptr& b) {
  return a->library == b->library && a->name == b->name;
}

bool is_atomic(const algorithm_definition_ptr& d) { return Types::is_atomic(*d); }

bool is_input_output(const std::string& library, const std::string& name, const std::string& port) {
  return has_port(Application::get_algo_definition(library, name), port, direction::InOut);
}

bool is_input_output_reference_port(const std::string& library, const std::string& name, const endpoint& e) {
  // An endpoint without a reference is a port of the definition itself, which `is_input_output`
  // answers for; here it is false whatever the port's direction.
  if (e.reference.empty()) return false;
  const reference_ptr r = find_reference(e.reference, Application::get_algo_definition(library, name));
  return has_port(r->definition, e.port, direction::InOut);
}

bool is_delay_reference(const std::string& library, const std::string& name, const std::string& reference) {
  return Types::is_delay(
      find_reference(reference, Application::get_algo_definition(library, name))->definition->algo_class);
}

Types::port get_prt_content(const port_ptr& p) { return *p; }

name_pair get_prt_definition(const std::string& library, const std::string& name, const endpoint& e) {
  if (e.reference.empty()) return {library, name};
  const reference_ptr r = find_reference(e.reference, Application::get_algo_definition(library, name));
  return {r->definition->library, r->definition->name};
}

std::pair<std::string, port_class> detail::prt_info(const def_index& idx, const endpoint& e) {
  // An empty reference name means the current definition. An unknown reference is an internal
  // error, while an unknown port, tested next, is reported as an ordinary Failure.
  const algorithm_definition_ptr& owner =
      e.reference.empty() ? idx.definition() : find_reference(idx, e.reference)->definition;
  const port_ptr p = idx.port(owner, e.port);
  if (!p) throw Failure(Printf::sprintf("Reference %s has no port %s.", e.reference, e.port));
  return {p->type_name, p->cls};
}

std::pair<std::string, port_class> get_prt_info(const std::string& library, const std::string& name,
                                                const endpoint& e) {
  return detail::prt_info(detail::def_index(Application::get_algo_definition(library, name), false), e);
}

// ---------------------------------------------------------------------------
// Lists of definitions

std::vector<name_pair> get_definitions() {
  std::vector<name_pair> out;
  for (const auto& d : Application::get_algo_definitions()) out.emplace_back(d->library, d->name);
  return out;
}

// The order is the one in which the application lists its definitions; nothing is reordered here.
std::vector<name_pair> get_sorted_definitions() { return get_definitions(); }

std::vector<name_pair> get_local_definitions() {
  std::vector<name_pair> out;
  for (const auto& d : Application::get_algo_definitions())
    if (d->library.empty()) out.emplace_back(d->library, d->name);
  return out;
}

// The result has the form `sort_definitions` takes as `calls`. A callee appears once per reference
// to it, and library callees are included.
std::vector<std::pair<name_pair, std::vector<name_pair>>> get_local_references() {
  std::vector<std::pair<name_pair, std::vector<name_pair>>> out;
  for (const auto& d : Application::get_algo_definitions()) {
    if (!d->library.empty()) continue;
    std::vector<name_pair> called;
    called.reserve(d->references.size());
    for (const auto& r : d->references) called.emplace_back(r->definition->library, r->definition->name);
    out.emplace_back(name_pair{d->library, d->name}, std::move(called));
  }
  return out;
}

// If A calls B and C, and B calls C, the list A, B, C comes back as C, B, A. Callees that are not
// in `definitions` are ignored, so a partial list can be sorted. A Failure is thrown when some
// definitions call one another in a cycle, a definition that calls itself included.
std::vector<name_pair> sort_definitions(const std::vector<name_pair>& definitions,
                                        const std::vector<std::pair<name_pair, std::vector<name_pair>>>& calls) {
  // A definition is taken in the pass after the last of its callees, so its
  // pass is one more than the largest pass of its callees (the first pass
  // when it has none). The passes are found in one topological walk, then
  // the definitions are listed pass by pass, each pass in list order.
  using index_map = std::unordered_map<name_pair, std::vector<std::size_t>, Ordered_table::Pair_hash>;
  const std::size_t n = definitions.size();
  // Maps a name to all its positions, so a definition listed twice is sorted and returned twice.
  index_map where;
  for (std::size_t i = 0; i < n; ++i) where[definitions[i]].push_back(i);
  // Holds pointers into `calls`, which must stay unchanged while this function runs.
  std::unordered_map<name_pair, const std::vector<name_pair>*, Ordered_table::Pair_hash> callees;
  for (const auto& [d, called] : calls) callees.emplace(d, &called);  // the first entry of a definition

  std::vector<std::size_t> waiting(n, 0);            // callees not yet taken
  std::vector<std::vector<std::size_t>> callers(n);  // who waits for each
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = callees.find(definitions[i]);
    if (c == callees.end()) continue;
    for (const auto& callee : *c->second) {
      const auto w = where.find(callee);
      if (w == where.end()) continue;
      for (const std::size_t j : w->second) {
        // Counted once per call, not per distinct callee. A definition that calls another twice
        // waits for 2 and is entered twice among its callers, so the countdown still ends at 0.
        ++waiting[i];
        callers[j].push_back(i);
      }
    }
  }
  std::vector<std::size_t> pass(n, 0);
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i)
    if (waiting[i] == 0) ready.push_back(i);
  std::size_t taken = 0, passes = 0;
  while (!ready.empty()) {
    // Taken from the end as a stack. The order of taking does not affect the result, because a
    // definition's pass is final once its last callee has been taken.
    const std::size_t j = ready.back();
    ready.pop_back();
    ++taken;
    passes = std::max(passes, pass[j] + 1);
    for (const std::size_t i : callers[j]) {
      // In the A, B, C case, C has pass 0 and gives both callers pass 1; B then raises A to 2.
      // `passes` ends at 3.
      pass[i] = std::max(pass[i], pass[j] + 1);
      if (--waiting[i] == 0) ready.push_back(i);
    }
  }

  if (taken < n) {
    // The definitions left wait for one another. Drop those that merely
    // call into a cycle (nobody left waits for them), and name the rest.
    std::vector<std::size_t> waited_by(n, 0);
    // Counts, for each definition left, the calls it receives from others also left. With A
    // calling B, and B and C calling each other, the counts are A 0, B 2 and C 1, so A is the
    // first to be dropped.
    for (std::size_t j = 0; j < n; ++j)
      if (waiting[j] > 0)
        for (const std::size_t i : callers[j])
          if (waiting[i] > 0) ++waited_by[j];
    std::vector<bool> in_cycle(n, false);
    std::vector<std::size_t> drop;
    for (std::size_t i = 0; i < n; ++i) {
      in_cycle[i] = waiting[i] > 0;
      if (in_cycle[i] && waited_by[i] == 0) drop.push_back(i);
    }
    while (!drop.empty()) {
      const std::size_t i = drop.back();
      drop.pop_back();
      in_cycle[i] = false;
      // No test for a missing entry is needed: a definition is left only because it waits for a
      // callee, so it has an entry in `callees`.
      const auto c = callees.find(definitions[i]);
      for (const auto& callee : *c->second) {
        const auto w = where.find(callee);
        if (w == where.end()) continue;
        // Withdraws the dropped definition's calls, which may leave a callee with no caller among
        // those left. Dropping A above brings B from 2 to 1, and B and C remain to be named.
        // Callees already taken are skipped, as their counts were never raised.
        for (const std::size_t j : w->second)
          if (in_cycle[j] && --waited_by[j] == 0) drop.push_back(j);
      }
    }
    std::string names;
    for (std::size_t i = 0; i < n; ++i) {
      if (!in_cycle[i]) continue;
      if (!names.empty()) names += ", ";
      names += Basic::string_of_ref_type(definitions[i].first, definitions[i].second);
    }
    throw Failure("The definitions " + names + " call one another in a cycle.");
  }

  // Counting sort by pass, stable within a pass.
  std::vector<std::size_t> start(passes + 1, 0);
  // Each pass is counted one slot further on, so that after the running sum `start[p]` is the
  // first output position of pass p. One definition in each of three passes gives 0, 1, 1, 1, then
  // 0, 1, 2, 3.
  for (std::size_t i = 0; i < n; ++i) ++start[pass[i] + 1];
  for (std::size_t p = 1; p <= passes; ++p) start[p] += start[p - 1];
  std::vector<name_pair> out(n);
  // Advancing the position after each placement keeps the definitions of one pass in the order of
  // the input list.
  for (std::size_t i = 0; i < n; ++i) out[start[pass[i]]++] = definitions[i];
  return out;
}

// Walks the application's list backwards, so the result is in the reverse of its order. Library
// definitions and internal ones, which `internal_create` makes, are left out.
std::vector<algorithm_definition_ptr> get_user_algo_definitions() {
  std::vector<algorithm_definition_ptr> out;
  const auto& all = Application::get_algo_definitions();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->library.empty() && !std::holds_alternative<Types::Internal>((*it)->algo_class)) out.push_back(*it);
  return out;
}

std::vector<algorithm_definition_ptr> get_user_algo_definitions_except_main() {
  std::vector<algorithm_definition_ptr> out = get_user_algo_definitions();
  std::erase_if(out, [](const algorithm_definition_ptr& d) { return algo_is_main(d->library, d->name); });
  return out;
}

// Filters the list without the main algorithm, so an atomic main does not appear. The reversed
// order is kept.
std::vector<algorithm_definition_ptr> get_user_atomic_algo_definitions() {
  std::vector<algorithm_definition_ptr> out = get_user_algo_definitions_except_main();
  std::erase_if(out, [](const algorithm_definition_ptr& d) { return !Types::is_atomic(*d); });
  return out;
}

// ---------------------------------------------------------------------------
// Printers

std::string string_of_path(const std::vector<std::string>& names) {
  std::string s = "/";
  for (const auto& n : names) s += n + "/";
  return s;
}

std::string string_of_port(const endpoint& e) { return e.reference.empty() ? e.port : e.reference + "." + e.port; }

// Unlike `string_of_port`, it names the owner even for a port of the definition itself: port i
// gives "current definition.i" here and plain "i" there.
std::string string_of_port_long(const endpoint& e) {
  return (e.reference.empty() ? std::string("current definition") : e.reference) + "." + e.port;
}

}  // namespace Algorithm
