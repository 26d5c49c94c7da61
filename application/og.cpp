#include "application/og.hpp"

#include <algorithm>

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
  for (const auto& [path, t] : members) {
    remove_ref_xsc(path, t);
    Application::og_attach_reference(path, t, name);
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
  const auto g = get_from_type(path, t);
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
