#include "gui/browser/browser.hpp"

#include <algorithm>
#include <exception>
#include <map>

#include "common/cond.hpp"
#include "common/deps.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"
#include "gui/common/cor_event.hpp"

namespace Browser {

namespace {

// The live browsers by id. The registry observes them without owning them:
// a browser that nothing owns any more is skipped and dropped.
struct registry {
  std::int64_t next_id = 0;
  std::map<std::int64_t, std::weak_ptr<browser>> members;
};

registry& reg() {
  static registry r;
  return r;
}

std::shared_ptr<browser> make_registered(browse_mode mode, Env::env env, std::shared_ptr<Napp_v::t> app,
                                         std::function<void()> on_update) {
  registry& r = reg();
  auto b = std::make_shared<browser>(
      browser{r.next_id++, std::move(mode), std::move(env), std::move(app), std::move(on_update)});
  r.members[b->id] = b;
  return b;
}

// The environment inside the reference, entered from e; a wrong number of
// arguments still gives the frame, with nothing bound.
Env::env enter(const Env::env& e, const vertex& r) { return Env::enter_ref_best_effort(e, r).first; }

// The owning handle of a definition of the application: its binding in the
// definition table (hidden bindings included), or a definition the
// application keeps detached. Null when the application does not hold it.
std::shared_ptr<definition> owning_handle(Napp_v::t& app, const definition& d) {
  const Napp::napp& a = app.get_content();
  if (auto h = a.defs.find_opt(Definition::get_lib(d), Definition::get_name(d)); h.get() == &d) return h;
  for (const auto& h : a.defs.bindings())
    if (h.get() == &d) return h;
  for (const auto& h : a.detached)
    if (h.get() == &d) return h;
  return nullptr;
}

opt_cond first_condition(const definition& d) {
  std::vector<Cond::cond> cs = Definition::get_conditions(d);
  return cs.empty() ? opt_cond() : opt_cond(cs.front());
}

// Rule R: the remembered condition against the definition's current
// conditions. The condition of d equal to c (same port, same value) when
// there is one, else d's first condition; none for an unconditioned d.
opt_cond resolve_condition(const opt_cond& c, const definition& d) {
  const std::vector<Cond::cond> cs = Definition::get_conditions(d);
  if (cs.empty()) return std::nullopt;
  if (c)
    for (const Cond::cond& k : cs)
      if (Cond::compare(k, *c) == 0) return k;
  return cs.front();
}

// The body of d for the condition, or `Browse_error` when the condition
// selects none.
const Definition::def_body& body_or_browse_error(const opt_cond& c, const definition& d) {
  if (Definition::is_conditioning(d) && !c) browse_error();
  try {
    return Definition::select_body(c, d);
  } catch (const Not_found&) {
    browse_error();
  }
}

// The resolved mode and environment, or `Browse_error`.
std::pair<browse_mode, std::optional<Env::env>> resolve(const browser& b) {
  Napp_v::t& app = *b.application;
  if (std::holds_alternative<Scratch>(b.mode)) return {Scratch{}, std::nullopt};
  if (const Def* d = std::get_if<Def>(&b.mode)) {
    std::shared_ptr<definition> found =
        app.get_content().defs.find_opt(Definition::get_lib(*d->def), Definition::get_name(*d->def));
    if (!found) browse_error();
    opt_cond c = resolve_condition(d->cond, *found);
    return {Def{std::move(found), std::move(c)}, std::nullopt};
  }
  const std::vector<path_element>& remembered = std::get<Path>(b.mode).elements;
  std::optional<vertex> main = Napp_v::get_entry_point(app);
  if (!main || remembered.empty()) browse_error();
  // Rebuilt from the outside in, so outermost first here.
  std::vector<path_element> rebuilt{{*main, std::nullopt}};
  Env::env env = enter(Env::empty(), *main);
  for (std::size_t i = remembered.size() - 1; i-- > 0;) {
    const path_element& parent = rebuilt.back();
    const Definition::def_body& body = body_or_browse_error(parent.cond, Reference::get_def(parent.ref));
    // The same reference by identity, which undo and redo keep: the vertex
    // found is the one the application holds now.
    vertex found;
    try {
      found = Definition::Body::find_reference(
          [&](const vertex& v) { return Basictypes::compare(v, remembered[i].ref) == 0; }, body);
    } catch (const Not_found&) {
      browse_error();
    }
    opt_cond c = resolve_condition(remembered[i].cond, Reference::get_def(found));
    env = enter(env, found);
    rebuilt.push_back({found, std::move(c)});
  }
  return {Path{std::vector<path_element>(rebuilt.rbegin(), rebuilt.rend())}, std::move(env)};
}

std::string condition_text(const opt_cond& c) { return c ? "#(" + Cond::to_string(*c) + ")" : ""; }

}  // namespace

// ---------------------------------------------------------------------------
// Creation and the registry

std::shared_ptr<browser> create(std::shared_ptr<Napp_v::t> application) {
  std::optional<vertex> main = Napp_v::get_entry_point(*application);
  if (!main) return make_registered(Scratch{}, Env::empty(), std::move(application), [] {});
  Env::env env = enter(Env::empty(), *main);
  return make_registered(create_from_ref(std::nullopt, *main), std::move(env), std::move(application), [] {});
}

std::shared_ptr<browser> copy(const browser& b) { return make_registered(b.mode, b.env, b.application, b.on_update); }

void destroy(const browser& b) {
  registry& r = reg();
  auto it = r.members.find(b.id);
  // A browser of the same id is this one unless it has already gone.
  if (it != r.members.end()) r.members.erase(it);
}

bool is_registered(const browser& b) {
  const registry& r = reg();
  auto it = r.members.find(b.id);
  return it != r.members.end() && it->second.lock().get() == &b;
}

std::size_t registered_count() {
  std::size_t n = 0;
  for (const auto& [id, w] : reg().members)
    if (!w.expired()) ++n;
  return n;
}

void update(browser& b) {
  try {
    auto [mode, env] = resolve(b);
    b.mode = std::move(mode);
    if (env) b.env = std::move(*env);
  } catch (const Browse_error&) {
    b.mode = Scratch{};
    b.env = Env::empty();
  }
  b.on_update();
}

void update_all() {
  registry& r = reg();
  // The updates may create and destroy browsers: walk the members of the
  // moment, each kept alive while it is updated.
  std::vector<std::shared_ptr<browser>> live;
  for (auto it = r.members.begin(); it != r.members.end();) {
    if (auto b = it->second.lock()) {
      live.push_back(std::move(b));
      ++it;
    } else {
      it = r.members.erase(it);
    }
  }
  std::exception_ptr first;
  for (const auto& b : live) {
    if (!is_registered(*b)) continue;
    try {
      update(*b);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---------------------------------------------------------------------------
// Moves

void home(browser& b) {
  std::optional<vertex> main = Napp_v::get_entry_point(*b.application);
  if (!main) return;
  // The main level first, with the empty environment: a failure to evaluate
  // the main reference's arguments leaves the browser there.
  b.mode = create_from_ref(std::nullopt, *main);
  b.env = Env::empty();
  b.env = enter(Env::empty(), *main);
}

void enter_ref(browser& b, const opt_cond& c, const vertex& r) {
  if (Path* p = std::get_if<Path>(&b.mode)) {
    Env::env env = enter(b.env, r);
    p->elements.insert(p->elements.begin(), path_element{r, c});
    b.env = std::move(env);
  } else if (std::holds_alternative<Def>(b.mode)) {
    std::shared_ptr<definition> d = owning_handle(*b.application, Reference::get_def(r));
    if (!d) throw Invalid_argument("Browser.enter_ref");
    b.mode = Def{std::move(d), c};
  }
}

void leave_to_parent(browser& b) {
  Path* p = std::get_if<Path>(&b.mode);
  if (p == nullptr || p->elements.size() < 2) return;
  p->elements.erase(p->elements.begin());
  // The environment has a frame per element, unless a replayed history
  // point whose arguments failed to evaluate left it behind.
  if (!b.env.levels.empty()) b.env = Env::parent(b.env);
}

void browse_def(browser& b, definition& d) {
  std::shared_ptr<definition> h = owning_handle(*b.application, d);
  if (!h) throw Invalid_argument("Browser.browse_def");
  b.mode = Def{std::move(h), first_condition(d)};
  b.env = Env::empty();
}

void change_condition(browser& b, const opt_cond& c) {
  if (Path* p = std::get_if<Path>(&b.mode))
    p->elements.front().cond = c;
  else if (Def* d = std::get_if<Def>(&b.mode))
    d->cond = c;
}

void set_to_scratch(browser& b) {
  b.mode = Scratch{};
  b.env = Env::empty();
}

// ---------------------------------------------------------------------------
// Queries

visible_def get_visible_def(const browser& b) {
  if (const Def* d = std::get_if<Def>(&b.mode)) return {*d->def, d->cond};
  if (const Path* p = std::get_if<Path>(&b.mode))
    return {Reference::get_def(p->elements.front().ref), p->elements.front().cond};
  throw Invalid_argument("Browser.get_visible_def");
}

browse_kind get_browse_mode(const browser& b) {
  if (std::holds_alternative<Def>(b.mode)) return browse_kind::Def;
  if (std::holds_alternative<Path>(b.mode)) return browse_kind::Path;
  return browse_kind::Scratch;
}

const Env::env& get_env(const browser& b) { return b.env; }

browse_point get_point(const browser& b) { return {b.mode, to_string(b.mode)}; }

void set_point(browser& b, browse_mode mode) {
  b.mode = std::move(mode);
  update(b);
}

void register_view(browser& b, std::function<void()> on_update) { b.on_update = std::move(on_update); }

std::string to_string(const browse_mode& m) {
  if (const Def* d = std::get_if<Def>(&m))
    return "[" + Definition::string_of_def_class(Definition::get_class(*d->def)) + "] " +
           Definition::get_fq_name(*d->def) + condition_text(d->cond);
  if (const Path* p = std::get_if<Path>(&m)) {
    std::string s;
    for (auto it = p->elements.rbegin(); it != p->elements.rend(); ++it) {
      if (it != p->elements.rbegin()) s += "/";
      s += Reference::get_name(it->ref) + condition_text(it->cond);
    }
    return s + " (main)";
  }
  return "";
}

std::string to_string(const browser& b) { return to_string(b.mode); }

void browse_error() { throw Browse_error(); }

browse_mode create_from_ref(const opt_cond& c, const vertex& r) { return Path{{path_element{r, c}}}; }

// ---------------------------------------------------------------------------
// Automatic placement

namespace {

// Vertices by id: the boundary vertices, whose ids are the two smallest
// integers, before every reference.
struct by_id {
  int operator()(const vertex& a, const vertex& b) const {
    const std::int64_t x = Basictypes::get_id(a), y = Basictypes::get_id(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// a + b, in the integer range of the system.
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t s = 0;
  if (__builtin_add_overflow(a, b, &s) || s < Utils::min_int || s > Utils::max_int)
    throw Utils::Math::Integer_overflow();
  return s;
}

}  // namespace

void autopos(const position_setter& set_pos, std::pair<std::int64_t, std::int64_t> spacing, browser& b) {
  if (std::holds_alternative<Scratch>(b.mode)) return;
  const visible_def shown = get_visible_def(b);
  if (Definition::is_conditioning(shown.def) != shown.cond.has_value())
    throw Failure("Browser.autopos: Incoherent condition wrt function implementation");
  const Definition::def_body& body = Definition::select_body(shown.cond, shown.def);
  const Basictypes::graph& g = body.get_graph();
  const std::vector<vertex> refs = Definition::Body::get_references(body);
  // A delay holds its value to the next iteration: what it feeds does not
  // wait for it.
  const auto successors = [&g](const vertex& v) {
    std::vector<vertex> out;
    if (!Reference::is_delay(v)) g.iter_succ([&out](const vertex& w) { out.push_back(w); }, v);
    return out;
  };
  const auto layers = Deps::Make<vertex, by_id>::sort(successors, refs);

  const auto [sx, sy] = spacing;
  std::size_t maxlen = 0;
  for (const auto& layer : layers) maxlen = std::max(maxlen, layer.size());
  // All positions first, so that an overflow places nothing.
  std::vector<std::pair<vertex, position>> placed;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto n = static_cast<std::int64_t>(layers[i].size());
    const std::int64_t x = Utils::safe_mul(static_cast<std::int64_t>(i) + 1, sx);
    // (H - n * sy) / 2 with H = maxlen * sy, rounding toward zero.
    const std::int64_t offset = Utils::safe_mul(static_cast<std::int64_t>(maxlen) - n, sy) / 2;
    for (std::size_t j = 0; j < layers[i].size(); ++j)
      placed.emplace_back(layers[i][j],
                          position{x, checked_add(Utils::safe_mul(static_cast<std::int64_t>(j), sy), offset)});
  }
  for (const auto& [v, xy] : placed) set_pos(v, xy);
  if (!placed.empty()) Cor_event::move_done();
}

}  // namespace Browser
