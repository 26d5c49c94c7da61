/*
 * Keeps the hardware model held by the current application: it looks up, lists, snapshots,
 * creates, edits and deletes operator definitions, medium definitions and architectures. Functions
 * given a library and a name resolve them through Application, then change the shared object in
 * place, so whatever points to it sees the change. The content functions flatten pointers into
 * names, and the creators turn such names back into pointers, which is why references must exist
 * before the connections that name them. Deleting a definition cascades through its references to
 * their connections. Renaming or deleting an operator reference, and deleting an architecture,
 * also rewrite the application's constraints, which hold operators by name.
 */
#include "application/architecture.hpp"

#include <algorithm>

#include "application/application.hpp"
#include "application/architecture_detail.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Architecture {

namespace {

// Linear scan in list order, so the first of several equal names wins. An absent name gives a null
// pointer, which lets callers choose their own error or use the result as a test for a taken name.
template <class Ref>
Ref find_ref(const std::vector<Ref>& l, const std::string& name) {
  for (const auto& r : l)
    if (r->name == name) return r;
  return nullptr;
}

// Same search for callers that cannot go on without the reference: absence becomes Not_found, not
// the worded Failure that operator_reference and medium_reference raise.
template <class Ref>
Ref find_ref_or_not_found(const std::vector<Ref>& l, const std::string& name) {
  Ref r = find_ref(l, name);
  if (!r) throw Not_found();
  return r;
}

// Deletes from every architecture the references (the member `refs` of the
// architecture) whose definition is structurally equal to `def`, then the
// definitions equal to it (structural equality compares the library and the
// name, so only definitions of def's key can be equal to it).
template <class Defs, class DefPtr, class RefPtr>
void delete_definition(Defs& defs, const DefPtr& def, std::vector<RefPtr> Types::architecture::*refs,
                       void (*delete_ref)(const std::string&, const std::string&, const std::string&)) {
  // The deletion callback finds the architecture again by library and name and changes only its
  // contents, never the list of architectures, so this loop stays valid while references
  // disappear.
  for (const auto& a : Application::current().architectures) {
    // Names are copied out first because the callback erases from the very vector scanned below:
    // deleting during the scan would invalidate its iterators, and a name passed by reference
    // would die with the reference that owns it.
    std::vector<std::string> doomed;
    for (const auto& r : (*a).*refs)
      if (*r->definition == *def) doomed.push_back(r->name);
    for (const auto& ref : doomed) delete_ref(a->library, a->name, ref);
  }
  // Definitions go last, after the references to them, so no architecture is left with a reference
  // to a definition that the application no longer lists.
  defs.remove_if({def->library, def->name}, [&def](const DefPtr& d) { return *d == *def; });
}

// Renames a reference; `kind` names it in the failure ("Operator
// reference"). Two references of one name could not be read back from the
// saved file, so a taken name is refused as a second definition would be.
template <class RefPtr>
void rename_ref(const std::vector<RefPtr>& refs, const std::string& old_name, const std::string& new_name,
                const char* kind) {
  // Both checks run before the assignment, so a refused rename changes nothing. An unknown old
  // name raises Not_found.
  const auto r = find_ref_or_not_found(refs, old_name);
  // Renaming to the same name is let through as a harmless no-op; without the first test the
  // reference would collide with itself.
  if (new_name != old_name && find_ref(refs, new_name))
    throw Failure(std::string(kind) + " " + new_name + " defined twice : ignoring second definition.");
  // The shared reference is changed in place. Connections and the main operator point to it
  // instead of storing its name, so they need no update.
  r->name = new_name;
}

// Removes the references of that name, dropping the links the adequation
// stored in them (they lead back to references).
template <class RefPtr>
void drop_refs(std::vector<RefPtr>& refs, const std::string& name) {
  // A name that matches nothing removes nothing and raises no error; if several references share
  // the name, all of them go.
  std::erase_if(refs, [&name](const RefPtr& r) {
    if (r->name != name) return false;
    // Links and references point at each other, so removing the vector's pointer alone could leave
    // a cycle of shared pointers that keeps the removed objects alive.
    r->links.clear();
    return true;
  });
}

// Shifts a reference by a relative offset: a position of (10, 20) with d = (5, -3) becomes (15,
// 17). An unknown name raises Not_found.
template <class RefPtr>
void move_ref(const std::vector<RefPtr>& refs, const std::string& name, std::pair<std::int64_t, std::int64_t> d) {
  const auto r = find_ref_or_not_found(refs, name);
  const auto [x, y] = Coord::pos_of_coord2d(r->position);
  r->position = Types::Coord2d{x + d.first, y + d.second};
}

// The translated "...: ignoring second definition." ending of the
// duplicate-definition failures.
std::string ignoring_second() { return I18n::transl(": ") + I18n::transl("ignoring second definition."); }

}  // namespace

// ===========================================================================
// Lookups, lists and accessors

Types::operator_reference_ptr operator_reference(const std::string& library, const std::string& name,
                                                 const std::string& ref) {
  auto r = find_ref(Application::get_architecture(library, name)->operators, ref);
  if (!r) throw Failure("Operator " + ref + " doesn't exist.");
  return r;
}

Types::medium_reference_ptr medium_reference(const std::string& library, const std::string& name,
                                             const std::string& ref) {
  auto r = find_ref(Application::get_architecture(library, name)->media, ref);
  if (!r) throw Failure("Medium " + ref + " doesn't exist.");
  return r;
}

// Returns a copy, so the result stays valid if the main operator is later renamed, cleared or
// deleted.
std::string operator_main_get(const std::string& library, const std::string& name) {
  const auto& m = Application::get_architecture(library, name)->main_operator;
  return m ? m->name : "";
}

// The reference is resolved before the assignment, so an unknown name raises the Failure of
// operator_reference and the previous main operator stays. The field shares the object in the
// operators list, and so follows its renames.
void operator_main_set(const name_pair& architecture, const std::string& ref) {
  const auto r = operator_reference(architecture.first, architecture.second, ref);
  Application::get_architecture(architecture.first, architecture.second)->main_operator = r;
}

void operator_main_clear(const std::string& library, const std::string& name) {
  Application::get_architecture(library, name)->main_operator = nullptr;
}

void archi_main_set(const name_pair& architecture) {
  Application::set_main_archi(Application::get_architecture(architecture.first, architecture.second));
}

// Compares library and name, not pointers, and answers false when the application has no main
// architecture.
bool archi_is_main(const std::string& library, const std::string& name) {
  const auto& m = Application::current().main_architecture;
  return m && m->library == library && m->name == name;
}

std::vector<name_pair> architectures_list() {
  std::vector<name_pair> out;
  for (const auto& a : Application::current().architectures) out.emplace_back(a->library, a->name);
  return out;
}

// The order comes from operator_definition_create, which pushes each new definition at the front.
std::vector<name_pair> operatortypes_list() {
  std::vector<name_pair> out;
  for (const auto& d : Application::current().operator_definitions) out.emplace_back(d->library, d->name);
  return out;
}

std::vector<name_pair> mediatypes_list() {
  std::vector<name_pair> out;
  for (const auto& d : Application::current().medium_definitions) out.emplace_back(d->library, d->name);
  return out;
}

std::vector<std::string> operators_list(const std::string& library, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& r : Application::get_architecture(library, name)->operators) out.push_back(r->name);
  return out;
}

std::vector<std::string> media_list(const std::string& library, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& r : Application::get_architecture(library, name)->media) out.push_back(r->name);
  return out;
}

std::vector<name_pair> get_local_definitions(const std::vector<name_pair>& l) {
  std::vector<name_pair> out;
  for (const auto& p : l)
    if (p.first.empty()) out.push_back(p);
  return out;
}

// Gives a reference to the vector inside the architecture, not a copy: the caller must keep the
// architecture alive, and later additions, deletions or set_processors show through it.
const std::vector<Types::operator_reference_ptr>& get_processors(const Types::architecture_ptr& a) {
  return a->operators;
}

// Replaces the list alone. The connections, the main operator and the constraints are not adjusted
// to the new references, so the caller has to keep them consistent.
void set_processors(const Types::architecture_ptr& a, std::vector<Types::operator_reference_ptr> l) {
  a->operators = std::move(l);
}

const std::string& get_processor_name(const Types::operator_reference_ptr& r) { return r->name; }

// Writes the name directly. The check for a taken name and the update of the constraints happen
// only in operator_reference_modify.
void set_processor_name(const Types::operator_reference_ptr& r, std::string name) { r->name = std::move(name); }

std::int64_t get_processor_id(const Types::operator_reference_ptr& r) { return r->id; }

void set_processor_id(const Types::operator_reference_ptr& r, std::int64_t id) { r->id = id; }

// The two halves have different owners: the bus type belongs to the definition and is common to
// its references, while the broadcast flag is set for each reference.
std::pair<Types::bustype, bool> bustype(const Types::medium_reference_ptr& r) {
  const auto d = Application::mediadef(r->definition->library, r->definition->name);
  return {d->bus, r->broadcast};
}

bool operator_has_code_phase(const Types::operator_reference_ptr& r, Types::code_generation_phase p) {
  const auto& phases = r->definition->code_phases;
  return std::find(phases.begin(), phases.end(), p) != phases.end();
}

// ===========================================================================
// Contents

namespace {

std::vector<duration_entry> operator_duration_list(const Types::operator_durations& t) {
  std::vector<duration_entry> out;
  out.reserve(t.size());
  for (const auto& [key, d] : t) out.emplace_back(key, d);
  return out;
}

// The table is keyed by the type name alone and keeps the library inside the value, unlike the
// operator table, whose key is already a pair. An entry "float" holding library "lib" and duration
// 3 comes out as (("lib", "float"), 3).
std::vector<duration_entry> medium_duration_list(const Types::medium_durations& t) {
  std::vector<duration_entry> out;
  out.reserve(t.size());
  for (const auto& [type, d] : t) out.emplace_back(name_pair{d.library, type}, d.duration);
  return out;
}

}  // namespace

// Swaps the two fields: a spec carries the medium type first, a gate the gate name first.
// gate_content swaps them back, so the two must change together.
std::vector<Types::gate> gates_of_string(const std::vector<Types::gate_spec>& l) {
  std::vector<Types::gate> out;
  out.reserve(l.size());
  for (const auto& g : l) out.push_back(Types::gate{g.gate_name, g.medium_type});
  return out;
}

Types::gate_spec gate_content(const Types::gate& g) { return Types::gate_spec{g.medium_type, g.gate_name}; }

// Builds a detached copy, so later edits of the definition do not reach a content already taken.
operator_definition_content_t operator_definition_content(const Types::operator_definition& d) {
  std::vector<Types::gate_spec> gates;
  for (const auto& g : d.gates) gates.push_back(gate_content(g));
  return {d.library, d.name, std::move(gates), operator_duration_list(d.durations), d.description, d.code_phases};
}

medium_definition_content_t medium_definition_content(const Types::medium_definition& d) {
  return {d.library, d.name, d.bus, medium_duration_list(d.durations), d.description};
}

operator_definition_content_t operator_definition_name_content(const std::string& library, const std::string& name) {
  return operator_definition_content(*Application::operatordef(library, name));
}

medium_definition_content_t medium_definition_name_content(const std::string& library, const std::string& name) {
  return medium_definition_content(*Application::mediadef(library, name));
}

operator_reference_spec operator_reference_content(const Types::operator_reference_ptr& r) {
  return {r->name, {r->definition->library, r->definition->name}, r->position};
}

medium_reference_spec medium_reference_content(const Types::medium_reference_ptr& r) {
  return {r->name, {r->definition->library, r->definition->name}, r->broadcast, r->position};
}

operator_reference_spec operator_reference_name_content(const std::string& library, const std::string& name,
                                                        const std::string& ref) {
  return operator_reference_content(operator_reference(library, name, ref));
}

medium_reference_spec medium_reference_name_content(const std::string& library, const std::string& name,
                                                    const std::string& ref) {
  return medium_reference_content(medium_reference(library, name, ref));
}

// Replaces each pointer by the names that identify its target, giving the lists that
// architecture_create accepts. Order is kept in all of them, and a missing main operator becomes
// the empty name that the creator skips.
architecture_content_t architecture_content(const Types::architecture& a) {
  architecture_content_t c;
  c.library = a.library;
  c.name = a.name;
  for (const auto& r : a.operators) c.operators.push_back(operator_reference_content(r));
  c.main_operator = a.main_operator ? a.main_operator->name : "";
  for (const auto& r : a.media) c.media.push_back(medium_reference_content(r));
  for (const auto& x : a.connections) c.connections.push_back(connection_content(x));
  c.dimension = a.dimension;
  c.description = a.description;
  return c;
}

architecture_content_t architecturename_content(const std::string& library, const std::string& name) {
  return architecture_content(*Application::get_architecture(library, name));
}

// ===========================================================================
// Creation, modification and deletion

void operator_definition_create(const std::string& library, const std::string& name,
                                const std::vector<Types::gate_spec>& gates,
                                const std::vector<duration_entry>& durations, const std::string& description,
                                const std::vector<Types::code_generation_phase>& code_phases) {
  auto& defs = Application::current().operator_definitions;
  // Only the same library and name together count as a duplicate; the same name in another library
  // is accepted, though the message shows the name alone.
  if (defs.contains({library, name}))
    throw Failure(Printf::sprintf(I18n::ftransl("Operator %s already defined"), name) + ignoring_second());
  // Must come before the definition is listed: a refused duration then leaves the application as
  // it was.
  check_durations("Operator", name, durations);
  auto d = std::make_shared<Types::operator_definition>();
  d->library = library;
  d->name = name;
  d->gates = gates_of_string(gates);
  d->description = description;
  d->code_phases = code_phases;
  // The definition has to be listed before its durations are stored, because
  // operator_durations_save receives only the library and name and must find it by them.
  defs.push_front(d);
  operator_durations_save(library, name, durations);
}

void medium_definition_create(const std::string& library, const std::string& name, Types::bustype bus,
                              const std::vector<duration_entry>& durations, const std::string& description) {
  auto& defs = Application::current().medium_definitions;
  if (defs.contains({library, name}))
    throw Failure(Printf::sprintf(I18n::ftransl("Medium %s defined twice"), name) + ignoring_second());
  // Follows the same order as the operator creator: refuse duplicates and bad durations first,
  // then list the definition, then fill its table by name.
  check_durations("Medium", name, durations);
  auto d = std::make_shared<Types::medium_definition>();
  d->library = library;
  d->name = name;
  d->bus = bus;
  d->description = description;
  defs.push_front(d);
  medium_durations_save(library, name, durations);
}

// Supplies the operator list, the architecture member and the matching deletion function. Since
// each reference goes through operator_reference_delete, main operators and constraints are
// cleaned up as well as connections.
void operator_definition_delete(const std::string& library, const std::string& name) {
  delete_definition(Application::current().operator_definitions, Application::operatordef(library, name),
                    &Types::architecture::operators, &operator_reference_delete);
}

// Media counterpart of operator_definition_delete: references go through medium_reference_delete,
// which removes their connections first.
void media_definition_delete(const std::string& library, const std::string& name) {
  delete_definition(Application::current().medium_definitions, Application::mediadef(library, name),
                    &Types::architecture::media, &medium_reference_delete);
}

void architecture_create(const std::string& library, const std::string& name,
                         const std::vector<operator_reference_spec>& operators, const std::string& main_operator,
                         const std::vector<medium_reference_spec>& media,
                         const std::vector<connection_spec>& connections, Types::coord2d dimension,
                         const std::string& description) {
  auto& archs = Application::current().architectures;
  // The one refusal that leaves the application unchanged. Past this point the architecture is
  // listed and stays so whatever fails.
  if (archs.contains({library, name}))
    throw Failure(Printf::sprintf(I18n::ftransl("Architecture %s defined twice"), name) + I18n::transl(" ") +
                  ignoring_second());
  auto a = std::make_shared<Types::architecture>();
  a->library = library;
  a->name = name;
  a->dimension = dimension;
  a->description = description;
  // Listed while still empty, so that an error during the additions below leaves a partly filled
  // architecture in the application, not a lost one.
  archs.push_back(a);

  // Each refused item adds a line feed and its text; other errors stop.
  std::string refused;
  // Runs one addition and turns its Failure into text, so that a bad item does not stop the ones
  // after it. Two refusals "A" and "B" give "\nA\nB".
  auto collect = [&refused](const auto& add) {
    try {
      add();
    } catch (const Failure& e) {
      refused += "\n" + e.msg();
    }
  };
  // The architecture is new and only these additions change it, so one
  // index serves them all.
  detail::arch_index idx(a);
  // Operators and media both precede the connections, which find their ends by name in the same
  // index; a refused reference can therefore cause the connections that use it to be refused too.
  for (const auto& r : operators) collect([&] { detail::operator_reference_add(idx, r); });
  // Possible only once the operators are in the index. A name that it does not hold gives null,
  // the same state as having no main operator.
  if (!main_operator.empty()) a->main_operator = idx.operator_ref(main_operator);
  for (const auto& r : media) collect([&] { detail::medium_reference_add(idx, r); });
  for (const auto& c : connections) collect([&] { detail::connection_add(idx, c); });
  // Raised after all the additions, so a caller that catches this Failure still has an
  // architecture holding the accepted items.
  if (!refused.empty()) throw Failure(refused);
}

void architecture_delete(const std::string& library, const std::string& name) {
  // Done before the removal, so the application does not keep a main architecture that is no
  // longer in its list.
  if (archi_is_main(library, name)) Application::clear_main_archi();
  // The removed architectures are still held by the returned result; clearing their links breaks
  // the pointer cycles between references that would otherwise outlive them.
  for (const auto& a : Application::current().architectures.remove({library, name})) Types::clear_links(*a);
  // The constraints lose the operators of the architecture.
  const name_pair gone{library, name};
  // The callback is given each operator as ((library, name), reference): returning nothing drops
  // it, returning it unchanged keeps it. Matching on the first half alone covers all the operators
  // of the architecture at once.
  Application::constraints_update_operators(
      [&gone](const Application::operator_spec& o) { return o.first == gone ? std::nullopt : std::optional(o); });
}

namespace detail {

// Refuses a taken name and resolves the definition before building anything, so an error leaves
// both the index and the architecture unchanged. The new reference shares the definition object,
// and later edits of that definition apply to it.
void operator_reference_add(arch_index& idx, const operator_reference_spec& r) {
  if (idx.operator_ref(r.name))
    throw Failure("Operator reference " + r.name + " defined twice : ignoring second definition.");
  auto def = Application::operatordef(r.definition.first, r.definition.second);
  auto ref = std::make_shared<Types::operator_reference>();
  ref->name = r.name;
  ref->definition = std::move(def);
  ref->position = r.position;
  idx.add(std::move(ref));
}

// Works as the operator version does, and also copies the broadcast flag. Names are checked among
// media only, so a medium may bear the name of an operator.
void medium_reference_add(arch_index& idx, const medium_reference_spec& r) {
  if (idx.medium_ref(r.name))
    throw Failure("Medium reference " + r.name + " defined twice : ignoring second definition.");
  auto def = Application::mediadef(r.definition.first, r.definition.second);
  auto ref = std::make_shared<Types::medium_reference>();
  ref->name = r.name;
  ref->definition = std::move(def);
  ref->broadcast = r.broadcast;
  ref->position = r.position;
  idx.add(std::move(ref));
}

}  // namespace detail

// Builds an index for this single addition. For a series on one architecture, sharing one index as
// architecture_create does avoids rebuilding it each time.
void operator_reference_add(const std::string& library, const std::string& name, const operator_reference_spec& r) {
  detail::arch_index idx(Application::get_architecture(library, name));
  detail::operator_reference_add(idx, r);
}

void medium_reference_add(const std::string& library, const std::string& name, const medium_reference_spec& r) {
  detail::arch_index idx(Application::get_architecture(library, name));
  detail::medium_reference_add(idx, r);
}

void operator_reference_modify(const std::string& library, const std::string& name, const std::string& old_name,
                               const std::string& new_name) {
  // Comes before the constraints are touched: if the rename is refused, the exception leaves them
  // with the old name, still matching the reference.
  rename_ref(Application::get_architecture(library, name)->operators, old_name, new_name, "Operator reference");
  // The constraints that name the operator follow it.
  const Application::operator_spec old_spec{{library, name}, old_name};
  // Constraints store names, not pointers, so they must be rewritten. With "P1" renamed to "P2",
  // (("lib", "arch"), "P1") becomes (("lib", "arch"), "P2"); an operator "P1" of another
  // architecture is returned as it is.
  Application::constraints_update_operators([&](const Application::operator_spec& o) {
    return o == old_spec ? Application::operator_spec{o.first, new_name} : o;
  });
}

void medium_reference_modify(const std::string& library, const std::string& name, const std::string& old_name,
                             const std::string& new_name) {
  // No constraint step follows, unlike for operators, because the constraint entries rewritten in
  // this code name operators, not media.
  rename_ref(Application::get_architecture(library, name)->media, old_name, new_name, "Medium reference");
}

void operator_reference_delete(const std::string& library, const std::string& name, const std::string& ref) {
  const auto a = Application::get_architecture(library, name);
  // The main operator is a pointer of its own; left set, it would keep the deleted reference alive
  // and architecture_content would still write its name.
  if (a->main_operator && a->main_operator->name == ref) a->main_operator = nullptr;
  // Connections hold pointers to their operator, so those left behind would lead to a reference
  // that is no longer in the architecture's list.
  std::erase_if(a->connections, [&ref](const Types::connection& c) { return c.opr->name == ref; });
  drop_refs(a->operators, ref);
  // The operator leaves the constraints that name it.
  const Application::operator_spec gone{{library, name}, ref};
  // Compares the whole specification, architecture included, so operators of the same name in
  // other architectures keep their constraints.
  Application::constraints_update_operators(
      [&gone](const Application::operator_spec& o) { return o == gone ? std::nullopt : std::optional(o); });
}

// Connections are matched by the medium's name and removed before the reference. There is no main
// medium to reset and no constraint to rewrite.
void medium_reference_delete(const std::string& library, const std::string& name, const std::string& ref) {
  const auto a = Application::get_architecture(library, name);
  std::erase_if(a->connections, [&ref](const Types::connection& c) { return c.medium->name == ref; });
  drop_refs(a->media, ref);
}

// The delta is relative to the present position, so repeated calls add up.
void operator_move(const std::string& library, const std::string& name, const std::string& ref,
                   std::pair<std::int64_t, std::int64_t> delta) {
  move_ref(Application::get_architecture(library, name)->operators, ref, delta);
}

void medium_move(const std::string& library, const std::string& name, const std::string& ref,
                 std::pair<std::int64_t, std::int64_t> delta) {
  move_ref(Application::get_architecture(library, name)->media, ref, delta);
}

void archi_dimension_window_change(const std::string& library, const std::string& name, std::int64_t width,
                                   std::int64_t height) {
  Application::get_architecture(library, name)->dimension = Types::Coord2d{width, height};
}

void medium_broadcast_change(const std::string& library, const std::string& name, const std::string& ref,
                             bool broadcast) {
  // An unknown medium raises Not_found here, not the "doesn't exist" Failure of medium_reference.
  find_ref_or_not_found(Application::get_architecture(library, name)->media, ref)->broadcast = broadcast;
}

// Changes the shared definition, so the new bus type applies to its references in all
// architectures, whereas medium_broadcast_change touches a single reference.
void media_bustype_change(const std::string& library, const std::string& name, Types::bustype bus) {
  Application::mediadef(library, name)->bus = bus;
}

void operator_modify_code_phases(const std::string& library, const std::string& name,
                                 std::vector<Types::code_generation_phase> phases) {
  Application::operatordef(library, name)->code_phases = std::move(phases);
}

std::string Unable_To_Transfer::message() const {
  std::string media;
  std::size_t n = 0;
  // Without a main architecture or a medium definition the search is skipped and the count stays
  // 0, which selects the general wording below.
  if (const Types::architecture_ptr& a = Application::current().main_architecture; a && medium_)
    for (const Types::medium_reference_ptr& m : a->media)
      if (m->definition == medium_ || (m->definition && *m->definition == *medium_)) {
        media += (media.empty() ? "" : ", ") + m->name;
        ++n;
      }
  const std::string definition =
      medium_ ? Basic::string_of_ref_type(medium_->library, medium_->name) : std::string("?");
  // Each variant must fit the words "has no duration for that type" that follow it. For a
  // definition D: no medium gives "on a medium of the definition D, which", one gives "on the
  // medium m1, whose definition D", two give "on the media m1, m2, whose definition D".
  const std::string where = n == 0   ? "on a medium of the definition " + definition + ", which"
                            : n == 1 ? "on the medium " + media + ", whose definition " + definition
                                     : "on the media " + media + ", whose definition " + definition;
  return Printf::sprintf(
      "Data of type %s must be transferred %s has no duration for that type: give the definition a duration for "
      "it, or constrain the operations so that no such transfer is needed.",
      type_name_, where);
}

}  // namespace Architecture
