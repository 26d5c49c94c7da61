// Operation groups: named sets of algorithm references, each attached under
// an attach type, that absolute constraints restrict to a set of operators.
//
// The groups live in the current application with an index from (reference
// path, attach type) to group. An attachment under `All` overrides every
// typed attachment of the same reference; searches without a type try the
// attach types in the order All, Reference, CondI, CondO, Explode, Implode.
// The "user" variants disregard the temporary groups the multi-period
// adequation makes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/types.hpp"

namespace Og {

using Types::attachtype;
using Types::og_ptr;
using Types::ref_path;

// Append a group (user or temporary) unless one of that name exists.
void create(const std::string& name);
void create_tmp(const std::string& name);
void create_with_tmp_field(bool tmp, const std::string& name);
// Removes the groups of that name and their index bindings; nothing when
// there is none.
void delete_(const std::string& name);
// Creates the user group if needed, then attaches each member, moving it out
// of any group it was in under the same key.
void xsc_define(const std::string& name, const std::vector<std::pair<ref_path, attachtype>>& members);

// (group, attach type under which it was found): the group attached under
// `All` when there is one, else the one attached under the type.
std::optional<std::pair<og_ptr, attachtype>> get_option_with_type(const ref_path& path, attachtype t);
std::optional<std::pair<og_ptr, attachtype>> get_option_with_type_if_user(const ref_path& path, attachtype t);
og_ptr get_from_type(const ref_path& path, attachtype t);  // null when none
og_ptr get_from_type_if_user(const ref_path& path, attachtype t);
// The group's name, "" when none.
std::string get_name_from_type(const ref_path& path, attachtype t);
std::string get_name_from_type_if_user(const ref_path& path, attachtype t);
// The group of the reference under any attach type; null when none.
og_ptr get_og(const ref_path& path);
og_ptr get_if_user(const ref_path& path);
std::string get_name(const ref_path& path);
std::string get_name_if_user(const ref_path& path);
// The group name followed by "(ref)" under `Reference`, "(all)" under `All`;
// "" when none.
std::string xsc_label_of_ref(const ref_path& path, attachtype t);

// Detaches the reference under that attach type: the group bound to that
// key loses it from its list and the index loses the binding, together (a
// group holding the reference under All keeps it).
void remove_ref_xsc(const ref_path& path, attachtype t);
// Detaches, then attaches to the group under that type.
void ref_modify_xsc(const ref_path& path, attachtype t, const std::string& group);
// Detaches the reference under every attach type.
void ref_remove_og(const ref_path& path);
// Detaches under every type, then attaches to the group under `All`.
void ref_replace_og(const ref_path& path, const std::string& group);
// The group's members; Not_found when there is no such group.
const std::vector<std::pair<ref_path, attachtype>>& get_references(const std::string& name);

}  // namespace Og
