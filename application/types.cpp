#include "application/types.hpp"

#include <unordered_set>

#include "common/failure.hpp"

namespace Types {

algorithm_definition::~algorithm_definition() {
  // A definition owns the definitions its references call when nothing else
  // holds them (a deep copy, for one). Releasing such a chain through nested
  // destructors would use one stack level per definition; instead the callee
  // definitions that only this tree holds are taken out of their references
  // and released one by one, each emptied of its own callees first.
  std::vector<algorithm_definition_ptr> pending;
  auto detach = [&pending](algorithm_definition& d) {
    d.dependences.clear();  // dependences may hold the references too
    for (auto& r : d.references)
      if (r && r.use_count() == 1 && r->definition && r->definition.use_count() == 1)
        pending.push_back(std::move(r->definition));
    d.references.clear();
  };
  detach(*this);
  while (!pending.empty()) {
    algorithm_definition_ptr d = std::move(pending.back());
    pending.pop_back();
    detach(*d);
  }
}

namespace {

// A copy of the definition without its ports, references and dependences.
algorithm_definition_ptr copy_without_body(const algorithm_definition& d) {
  auto c = std::make_shared<algorithm_definition>();
  c->library = d.library;
  c->name = d.name;
  c->algo_class = d.algo_class;
  c->arguments_names = d.arguments_names;
  c->dimension = d.dimension;
  c->description = d.description;
  c->code_phases = d.code_phases;
  c->conditions = d.conditions;
  c->processors.reserve(d.processors.size());
  for (const auto& p : d.processors) c->processors.push_back(copy_processor_type(p));
  return c;
}

// A copy of the definition without its references, which the caller fills.
algorithm_definition_ptr copy_without_references(const algorithm_definition& d) {
  auto c = copy_without_body(d);
  c->ports.reserve(d.ports.size());
  for (const auto& p : d.ports) c->ports.push_back(Port::copy(p));
  c->references.reserve(d.references.size());
  c->dependences.reserve(d.dependences.size());
  for (const auto& dp : d.dependences) c->dependences.push_back(copy_dependence_type(dp));
  return c;
}

std::string printed_name(const algorithm_definition& d) {
  return d.library.empty() ? d.name : d.library + "/" + d.name;
}

}  // namespace

algorithm_definition_ptr copy_algorithm_definition(const algorithm_definition_ptr& d) {
  // Depth-first over the call tree with an explicit stack: definition
  // hierarchies read from files can be deep. A definition met again on the
  // path from the root calls itself, which would make the copy infinite.
  struct frame {
    const algorithm_definition* orig;
    algorithm_definition* copy;
    std::size_t next = 0;  // the next reference to copy
  };
  algorithm_definition_ptr root = copy_without_references(*d);
  std::vector<frame> stack{{d.get(), root.get()}};
  std::unordered_set<const algorithm_definition*> on_path{d.get()};
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next == f.orig->references.size()) {
      on_path.erase(f.orig);
      stack.pop_back();
      continue;
    }
    const reference_ptr& r = f.orig->references[f.next++];
    auto nr = make_reference(*r);
    f.copy->references.push_back(nr);
    const algorithm_definition* callee = r->definition.get();
    if (!callee) continue;
    if (!on_path.insert(callee).second)
      throw Failure("Definition " + printed_name(*callee) + " calls itself: it cannot be copied.");
    nr->definition = copy_without_references(*callee);
    stack.push_back({callee, nr->definition.get()});  // f is not used after this
  }
  return root;
}

reference_ptr copy_reference_type(const reference_ptr& r) {
  auto c = make_reference(*r);
  if (r->definition) c->definition = copy_algorithm_definition(r->definition);
  return c;
}

dependence_ptr copy_dependence_type(const dependence_ptr& d) {
  return make_dependence(
      dependence_type{copy_port_type(d->source), copy_port_type(d->destination), d->dpd_class, d->condition});
}

port_type copy_port_type(const port_type& p) {
  if (const auto* dp = std::get_if<Def_port>(&p)) return Def_port{Port::copy(dp->port)};
  const auto& rp = std::get<Ref_port>(p);
  return Ref_port{rp.reference, Port::copy(rp.port)};
}

processor_type copy_processor_type(const processor_type& p) { return processor_type{p.first, p.second}; }

std::vector<algorithm_definition_ptr> copy_algorithm_definitions(const std::vector<algorithm_definition_ptr>& ds) {
  // Each record is copied at its first meeting and found again by its
  // address. The definitions are met first through `ds`, then through the
  // references of the definitions already met, whose bodies are filled in
  // that order: no recursion, however deep the calls.
  std::unordered_map<const algorithm_definition*, algorithm_definition_ptr> definitions;
  std::unordered_map<const reference_type*, reference_ptr> references;
  std::unordered_map<const port*, port_ptr> ports;
  std::vector<const algorithm_definition*> met;
  auto definition_copy = [&](const algorithm_definition_ptr& d) -> algorithm_definition_ptr {
    if (!d) return nullptr;
    auto [at, first] = definitions.try_emplace(d.get());
    if (first) {
      at->second = copy_without_body(*d);
      met.push_back(d.get());
    }
    return at->second;
  };
  auto port_copy = [&](const port_ptr& p) -> port_ptr {
    auto [at, first] = ports.try_emplace(p.get());
    if (first) at->second = Port::copy(p);
    return at->second;
  };
  auto reference_copy = [&](const reference_ptr& r) -> reference_ptr {
    auto [at, first] = references.try_emplace(r.get());
    if (first) {
      at->second = make_reference(*r);
      at->second->definition = definition_copy(r->definition);
    }
    return at->second;
  };
  auto end_copy = [&](const port_type& e) -> port_type {
    if (const auto* dp = std::get_if<Def_port>(&e)) return Def_port{port_copy(dp->port)};
    const auto& rp = std::get<Ref_port>(e);
    return Ref_port{reference_copy(rp.reference), port_copy(rp.port)};
  };

  std::vector<algorithm_definition_ptr> out;
  out.reserve(ds.size());
  for (const auto& d : ds) out.push_back(definition_copy(d));
  for (std::size_t i = 0; i < met.size(); ++i) {  // `met` grows as callees are met
    const algorithm_definition& d = *met[i];
    algorithm_definition& c = *definitions.at(&d);
    c.ports.reserve(d.ports.size());
    for (const auto& p : d.ports) c.ports.push_back(port_copy(p));
    c.references.reserve(d.references.size());
    for (const auto& r : d.references) c.references.push_back(reference_copy(r));
    c.dependences.reserve(d.dependences.size());
    for (const auto& dp : d.dependences)
      c.dependences.push_back(make_dependence(
          dependence_type{end_copy(dp->source), end_copy(dp->destination), dp->dpd_class, dp->condition}));
  }
  return out;
}

bool operator==(const operator_definition& a, const operator_definition& b) {
  return a.library == b.library && a.name == b.name && a.gates == b.gates && a.durations == b.durations &&
         a.description == b.description && a.code_phases == b.code_phases;
}

bool operator==(const medium_definition& a, const medium_definition& b) {
  return a.library == b.library && a.name == b.name && a.bus == b.bus && a.durations == b.durations &&
         a.description == b.description;
}

void clear_links(architecture& a) {
  for (const auto& r : a.operators) {
    r->links.clear();
    r->distances.clear();
  }
  for (const auto& r : a.media) {
    r->links.clear();
    r->distances.clear();
  }
}

}  // namespace Types
