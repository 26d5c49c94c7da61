// Checked edits of dependences, definitions and the application.
#include "application/architecture.hpp"
#include "application/application.hpp"
#include "common/reference.hpp"
#include "files/definition_chk.hpp"
#include "files/napp_chk.hpp"
#include "files/syscalls.hpp"

namespace Syscalls {

using detail::checked;

namespace {

// The port of d named `name` of one of the directions: inputs first, then
// outputs, then input-outputs.
nport port_with_dir(const definition& d, const std::string& name, std::initializer_list<nport_dir> dirs) {
  // Name and direction must both match, so a port of the right name on the wrong side is not
  // taken. A boundary end passes one direction; an end at a reference passes two.
  return Definition::find_port(
      [&](const nport& p) { return p->name == name && std::find(dirs.begin(), dirs.end(), p->dir) != dirs.end(); },
      d);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dependences

Basictypes::dependence build_dependence(const dependence_end_spec& src, const dependence_end_spec& dst,
                                        Nport::nport_class cls, const opt_cond& c, definition& d) {
  // The names are checked before the lookups below, which have no branch of their own for a
  // reference or port that is not found.
  Error::check([&] { Definition_chk::Pre::build_dependence(src, dst, c, d); });
  Definition::def_body& b = Definition::select_body(c, d);
  // An end without a reference name lies on d's own boundary: its vertex is datap for a source and
  // datac for a destination, and its port is one of d's. Otherwise the reference is sought in the
  // body that c selects, and the port in the definition which that reference calls.
  const auto end = [&](const dependence_end_spec& e, const end_dirs& dirs, const vertex& boundary) {
    if (!e.reference) return Basictypes::end{boundary, port_with_dir(d, e.port, {dirs.at_own_port})};
    const vertex r =
        Definition::find_reference([&](const vertex& v) { return Reference::get_name(v) == *e.reference; }, c, d);
    return Basictypes::end{r, port_with_dir(Reference::get_def(r), e.port, {dirs.at_reference[0], dirs.at_reference[1]})};
  };
  return Dependency::create(end(src, src_dirs, Reference::datap(b)), cls, end(dst, dst_dirs, Reference::datac(b)));
}

// This entry point asks for the cycle search. Code that already knows no cycle can arise, such as
// the building of a superblock's boundary, calls the detail form with false instead.
std::vector<Error::message> add_dependence(const Basictypes::dependence& dep, const opt_cond& c, definition& d) {
  return detail::add_dependence(dep, c, d, true);
}

std::vector<Error::message> detail::add_dependence(const Basictypes::dependence& dep, const opt_cond& c,
                                                   definition& d, bool search_cycle) {
  // The steps share this outcome: the check fills it, the edit applies its alignment before the
  // dependence goes into the body, and its warnings are handed back at the end. The edit therefore
  // cannot be run without the check before it.
  Definition_chk::dependence_outcome out;
  checked([&] { out = Definition_chk::Pre::add_dependence(dep, c, d, search_cycle); },
          [&] {
            out.alignment.apply();
            Definition::add_dependence(dep, c, d);
          },
          [&] { Definition_chk::Post::add_dependence(dep, c, d); });
  return std::move(out.warnings);
}

// The ends are resolved by name first, with their own checks; the finished dependence then goes
// through the same rules as one built directly, cycle search included.
std::vector<Error::message> add_dependence_from_spec(const dependence_end_spec& src, const dependence_end_spec& dst,
                                                     Nport::nport_class cls, const opt_cond& c, definition& d) {
  return Syscalls::add_dependence(build_dependence(src, dst, cls, c, d), c, d);
}

std::vector<Error::message> add_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c,
                                                definition& d) {
  // One check covers the whole list before the body changes, so a broken rule in the last
  // dependence keeps the first ones out too. The alignment is applied once for all, and no check
  // follows the edit, unlike the addition of a single dependence.
  Definition_chk::dependence_outcome out;
  Error::check([&] { out = Definition_chk::Pre::add_dependence_list(deps, c, d); });
  out.alignment.apply();
  Definition::add_dependence_list(deps, c, d);
  return std::move(out.warnings);
}

// Removal goes straight to the body: no rule is checked before or after it.
void remove_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c, definition& d) {
  Definition::remove_dependence_list(deps, c, d);
}

// ---------------------------------------------------------------------------
// Definitions and the application

void add_definition_list(const std::vector<definition_spec>& specs, const Definition::def_class& cls, Napp_v::t& app) {
  // The specs are checked as a list before the first definition is made. Each definition gets the
  // empty library, which marks it as belonging to the application itself.
  checked([&] { Napp_chk::Pre::add_definition_list(specs, cls, app); },
          [&] {
            for (const definition_spec& s : specs) Napp_v::add_def(Definition::create("", s.name, cls, s.params), app);
          },
          [&] { Napp_chk::Post::add_definition_list(specs, app); });
}

definition& add_new_definition(const std::string& lib, const std::string& name, const Definition::def_class& cls,
                               const std::vector<std::string>& params, Napp_v::t& app) {
  Error::check([&] { Napp_chk::Pre::add_new_definition(lib, name, params, cls, app); });
  const std::shared_ptr<definition> d = Definition::create(lib, name, cls, params);
  Napp_v::add_def(d, app);
  // The local pointer ends here, so the returned reference relies on the application's own hold on
  // the definition.
  return *d;
}

void set_as_main(definition& d, Napp_v::t& app) {
  checked([&] { Napp_chk::Pre::set_as_main(d); },
          [&] {
            // No arguments are given here, so each parameter gets the default one: a definition
            // with three parameters becomes main with three default arguments.
            Napp_v::set_as_main(d, std::vector<Symbolic::expression>(d.header.params.size(), Reference::default_arg()),
                                app);
          },
          [&] { Napp_chk::Post::set_as_main(d, app); });
}

void set_as_main_by_name(const std::string& lib, const std::string& name, std::vector<Symbolic::expression> args,
                         Napp_v::t& app) {
  // The definition is looked up inside the edit, after the check on its name, and again for the
  // check that follows.
  checked([&] { Napp_chk::Pre::set_as_main_by_name(lib, name, app); },
          [&] { Napp_v::set_as_main(Napp_v::find_def(lib, name, app), std::move(args), app); },
          [&] { Napp_chk::Post::set_as_main(Napp_v::find_def(lib, name, app), app); });
}

void set_def_name(const std::string& name, definition& d, Napp_v::t& app) {
  checked([&] { Napp_chk::Pre::set_def_name(name, d, app); },
          [&] {
            // The operators' durations of the definition, held by name,
            // follow it.
            const std::string old = Definition::get_name(d);
            // The old name was copied before this call, since afterwards the definition answers
            // with the new one and the entries to rename could no longer be found.
            Napp_v::set_def_name(name, d, app);
            Architecture::operator_durations_rename(d.header.lib, old, name);
          },
          [&] { Napp_chk::Post::set_def_name(name, d, app); });
}

void set_def_description(const std::string& text, definition& d, Napp_v::t& app) {
  Error::check([&] { Napp_chk::Pre::set_def_description(text, d); });
  Napp_v::set_def_description(text, d, app);
}

void set_def_params(const std::vector<std::string>& names, definition& d) {
  checked([&] { Definition_chk::Pre::set_def_params(names, d); }, [&] { Definition::set_params(names, d); },
          [&] { Definition_chk::Post::set_def_params(names, d); });
}

void set_durations_for_def(const definition& d, const std::vector<duration_spec>& durations) {
  Error::check([&] { Definition_chk::Pre::set_durations_for_def(d, durations); });
  const Types::name_pair key{d.header.lib, d.header.name};
  for (const duration_spec& e : durations) {
    const auto& [lib, name] = e.opr;
    // Read inside the loop, because saving replaces an operator's whole table: the entries of
    // other definitions have to be carried over.
    const std::vector<Architecture::duration_entry> before =
        Architecture::operator_definition_content(*Application::operatordef(lib, name)).durations;
    // The new entry goes first and any earlier entry for d is dropped. With A = 2, d = 5, B = 3
    // held and 7 given for d, the table saved is d = 7, A = 2, B = 3.
    std::vector<Architecture::duration_entry> after{{key, e.duration}};
    for (const Architecture::duration_entry& x : before)
      if (x.first != key) after.push_back(x);
    Architecture::operator_durations_save(lib, name, after);
  }
}

}  // namespace Syscalls
