#include "application/og.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "application/application.hpp"
#include "common/failure.hpp"

namespace Og {

namespace {

og_ptr find_group(const std::string& name) { return Application::current().operation_groups.find(name); }

og_ptr binding(const ref_path& path, attachtype t) { return Application::current().group_index.find({path, t}); }

}  // namespace

void create_with_tmp_field(bool tmp, const std::string& name) {
  if (find_group(name)) return;
  Application::current().operation_groups.push_back(std::make_shared<Types::og>(Types::og{name, {}, tmp}));
}

void create(const std::string& name) { create_with_tmp_field(false, name); }

void create_tmp(const std::string& name) { create_with_tmp_field(true, name); }

void delete_(const std::string& name) {
  if (!find_group(name)) return;
  auto& a = Application::current();
  a.operation_groups.remove(name);
  a.group_index.remove_group(name);
}

void xsc_define(const std::string& name, const std::vector<std::pair<ref_path, attachtype>>& members) {
  create(name);
  // Each member is detached (as `remove_ref_xsc` does) and attached in
  // turn. Detaching erases the member from its group's list; for many
  // members that is a pass over a long list each, so the erasures wait and
  // each group's list is compacted once at the end. Meanwhile only the
  // index is consulted, never the lists. An erasure removes the equal
  // members present when it was asked for: those before the length the list
  // had then.
  using member = std::pair<ref_path, attachtype>;
  struct pending_erasures {
    og_ptr group;
    std::map<member, std::size_t> before;  // member -> erase its copies before this position
  };
  std::unordered_map<const Types::og*, pending_erasures> pending;
  auto& index = Application::current().group_index;
  for (const auto& [path, t] : members) {
    // The group the key itself is bound to, not one that holds the
    // reference under All: that one's list does not hold the key, and the
    // key's own group would keep it in its list while the index drops it.
    if (const auto g = binding(path, t)) {
      auto& p = pending[g.get()];
      p.group = g;
      p.before[{path, t}] = g->references.size();
      index.remove_latest({path, t});
    }
    Application::og_attach_reference(path, t, name);
  }
  for (auto& entry : pending) {
    const pending_erasures& p = entry.second;
    std::size_t position = 0;
    std::erase_if(p.group->references, [&](const member& m) {
      const std::size_t here = position++;
      const auto it = p.before.find(m);
      return it != p.before.end() && here < it->second;
    });
  }
}

std::optional<std::pair<og_ptr, attachtype>> get_option_with_type(const ref_path& path, attachtype t) {
  if (auto g = binding(path, attachtype::All)) return std::pair{g, attachtype::All};
  if (auto g = binding(path, t)) return std::pair{g, t};
  return std::nullopt;
}

std::optional<std::pair<og_ptr, attachtype>> get_option_with_type_if_user(const ref_path& path, attachtype t) {
  if (auto g = binding(path, attachtype::All); g && !g->tmp) return std::pair{g, attachtype::All};
  if (auto g = binding(path, t); g && !g->tmp) return std::pair{g, t};
  return std::nullopt;
}

og_ptr get_from_type(const ref_path& path, attachtype t) {
  const auto r = get_option_with_type(path, t);
  return r ? r->first : nullptr;
}

og_ptr get_from_type_if_user(const ref_path& path, attachtype t) {
  const auto r = get_option_with_type_if_user(path, t);
  return r ? r->first : nullptr;
}

std::string get_name_from_type(const ref_path& path, attachtype t) {
  const auto g = get_from_type(path, t);
  return g ? g->name : "";
}

std::string get_name_from_type_if_user(const ref_path& path, attachtype t) {
  const auto g = get_from_type_if_user(path, t);
  return g ? g->name : "";
}

og_ptr get_og(const ref_path& path) {
  for (const attachtype t : Types::all_attachtypes)
    if (auto g = get_from_type(path, t)) return g;
  return nullptr;
}

og_ptr get_if_user(const ref_path& path) {
  for (const attachtype t : Types::all_attachtypes)
    if (auto g = get_from_type_if_user(path, t)) return g;
  return nullptr;
}

std::string get_name(const ref_path& path) {
  const auto g = get_og(path);
  return g ? g->name : "";
}

std::string get_name_if_user(const ref_path& path) {
  const auto g = get_if_user(path);
  return g ? g->name : "";
}

std::string xsc_label_of_ref(const ref_path& path, attachtype t) {
  const auto r = get_option_with_type(path, t);
  if (!r) return "";
  switch (r->second) {
    case attachtype::Reference: return r->first->name + "(ref)";
    case attachtype::All: return r->first->name + "(all)";
    default: return r->first->name;
  }
}

void remove_ref_xsc(const ref_path& path, attachtype t) {
  // The group bound to the key itself (see `xsc_define`): its list and the
  // index lose the member together.
  const auto g = binding(path, t);
  if (!g) return;
  std::erase_if(g->references, [&](const std::pair<ref_path, attachtype>& m) { return m.second == t && m.first == path; });
  Application::current().group_index.remove_latest({path, t});
}

void ref_modify_xsc(const ref_path& path, attachtype t, const std::string& group) {
  remove_ref_xsc(path, t);
  Application::og_attach_reference(path, t, group);
}

void ref_remove_og(const ref_path& path) {
  for (const attachtype t : Types::all_attachtypes) remove_ref_xsc(path, t);
}

void ref_replace_og(const ref_path& path, const std::string& group) {
  ref_remove_og(path);
  Application::og_attach_reference(path, attachtype::All, group);
}

const std::vector<std::pair<ref_path, attachtype>>& get_references(const std::string& name) {
  const auto g = find_group(name);
  if (!g) throw Not_found();
  return g->references;
}

}  // namespace Og
