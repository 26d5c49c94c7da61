// The fault-tolerant adequation: construction, the nodes of the
// architecture, the tables' initialisation, the architecture kind and the
// Graphviz dumps.
#include "adequations/fault_tolerance_adequation.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unordered_set>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequation_graph_debug.hpp"

namespace Fault_tolerance_adequation {

// ===========================================================================
// Nodes

bool eq_operator_class(const node& a, const node& b) { return Architecture::operator_equal(a, b); }

bool neq_operator_class(const node& a, const node& b) { return !eq_operator_class(a, b); }

// The result refers into the object behind `ref` rather than to a copy, so it stays usable only as
// long as that object keeps its list.
const std::vector<Types::link>& links(const node& n) {
  if (const auto* o = std::get_if<Types::Operator>(&n)) return o->ref->links;
  return std::get<Types::Medium>(n).ref->links;
}

std::vector<node> nodes_of(const std::vector<route_end>& ends) {
  std::vector<node> out;
  out.reserve(ends.size());
  for (const route_end& e : ends) out.push_back(e.resource);
  return out;
}

// Only the nodes are compared, so two ends on one operator through different gates still count as
// a crossing. With A, M, B against C, M, D, C passes and M gives false; an empty list on either
// side gives true.
bool no_crossing(const std::vector<route_end>& l1, const std::vector<route_end>& l2) {
  // Routes are short and the lists small; a set keyed like the nodes keeps
  // long visited lists linear all the same.
  std::unordered_set<node, Adequation_core::operator_class_hash, Adequation_core::operator_class_equal> seen;
  for (const route_end& e : l1) seen.insert(e.resource);
  for (const route_end& e : l2)
    if (seen.count(e.resource) > 0) return false;
  return true;
}

route reverse_route(const route& r) { return route(r.rbegin(), r.rend()); }

// Multiplying the first hash by 31 makes the order count, as a route has a direction: hashes 2 and
// 5 give 67, and 5 and 2 give 157. Nodes that `node_pair_equal` takes as equal must hash alike, or
// cached routes would be missed.
std::size_t node_pair_hash::operator()(const std::pair<node, node>& k) const {
  return Architecture::operator_hash(k.first) * 31 + Architecture::operator_hash(k.second);
}

bool node_pair_equal::operator()(const std::pair<node, node>& a, const std::pair<node, node>& b) const {
  return eq_operator_class(a.first, b.first) && eq_operator_class(a.second, b.second);
}

std::size_t string_pair_hash::operator()(const std::pair<std::string, std::string>& k) const {
  const std::hash<std::string> h;
  return h(k.first) * 31 + h(k.second);
}

// ===========================================================================
// Construction

Make::Make(progress_box box) : Make(std::move(box), std::cout, std::cerr) {}

// The streams are held by address, so both must outlive this object.
Make::Make(progress_box box, std::ostream& out, std::ostream& err)
    : box_(std::move(box)), out_(&out), err_(&err) {}

// ===========================================================================
// Architecture

void Make::fault_architecture_init() {
  routes_cache.clear();
  mould_table.clear();
  replicas_table.clear();
  changed_dpds.clear();
  const auto& [library, name] = Adequation_core::main_architecture();
  // A list holding one route without ends says that a node reaches itself at no cost; an empty
  // list would say that no route exists.
  const std::vector<route> only_empty{route{}};
  for (const node& n : Application::operators_list(library, name)) routes_cache[{n, n}] = only_empty;
  for (const node& n : Application::media_list(library, name)) routes_cache[{n, n}] = only_empty;
}

void Make::classify_architecture_node(const node& n) {
  const auto* m = std::get_if<Types::Medium>(&n);
  if (m == nullptr) return;
  const auto refuse = [] { throw Failure("We tolerate failures for only SamPP or only SamMP architecture"); };
  // The flags set by earlier media serve as the memory here: after a SamPP medium, a SamMP one
  // finds `is_SamPP` set and is refused. A RAM medium is refused even when alone.
  switch (Architecture::bustype(m->ref).first) {
    case Types::bustype::SamPP:
      if (is_SamMP) refuse();
      is_SamPP = true;
      break;
    case Types::bustype::SamMP:
      if (is_SamPP) refuse();
      is_SamMP = true;
      break;
    case Types::bustype::Ram:
      refuse();
  }
}

void Make::classify_architecture() {
  // Flags left from an earlier classification would make a change of kind look like a mixture.
  is_SamMP = false;
  is_SamPP = false;
  const auto& [library, name] = Adequation_core::main_architecture();
  for (const node& n : Application::media_list(library, name)) classify_architecture_node(n);
}

// ===========================================================================
// Graphviz dumps

const std::string& Make::debug_directory() {
  if (!debug_graphs || !debug_directory_.empty()) return debug_directory_;
  // `mkdtemp` overwrites the six X in place, hence a modifiable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-fault-tolerance-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw Sys_error(tmpl + ": " + std::strerror(errno));
  // Stored only after success, so a failed attempt leaves the member empty and the next call tries
  // again.
  debug_directory_ = tmpl;
  return debug_directory_;
}

void Make::dump_graph(const adequation_graph& g, const std::string& file_name) {
  if (!debug_graphs) return;
  // Only a plain name: the file goes into the private directory and nowhere
  // else.
  if (file_name.empty() || file_name.find('/') != std::string::npos || file_name == "." || file_name == "..")
    throw Invalid_argument("Fault_tolerance_adequation.dump_graph: " + file_name);
  const std::string path = debug_directory() + "/" + file_name;
  // Built before the file is opened, so a failure here leaves neither an open descriptor nor an
  // empty file.
  const std::string text = Adequation_spec_debug::string_of_adequation_graph(g);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Sys_error(path + ": " + std::strerror(errno));
  std::size_t done = 0;
  // `write` may take only part of the text: if 4096 of 10000 bytes go out, the next turn sends the
  // remaining 5904 from offset 4096.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because `close` may overwrite `errno`.
      const int e = errno;
      ::close(fd);
      throw Sys_error(path + ": " + std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors are reported only at closing, so this result counts too.
  if (::close(fd) != 0) throw Sys_error(path + ": " + std::strerror(errno));
}

}  // namespace Fault_tolerance_adequation
