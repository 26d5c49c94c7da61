// Undo snapshots of an application: images that share what did not change.
//
// An image records the application by ids. Each definition and each body
// keeps the last image taken of it (`definition::image`, `def_body::cache`)
// and learns of every change made to it since; an image of the application
// reuses those still current, and a body that changed is imaged again from
// its previous image and the references it was told changed. A body image
// holds the body's persistent graph value itself (its structure is read by
// vertex key and port id only, never through the records it points to, which
// may change later) and a persistent map from reference id to the values of
// the reference. Port values are kept in one persistent map from port id,
// read again only when a port setter has run since the previous image.
//
// `thaw` makes new records for everything, with the ids, values and sharing
// of the image, and leaves the new application's caches filled with the
// image's parts, so that the snapshot that follows an undo costs little.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/definition_internal.hpp"
#include "common/napp.hpp"
#include "common/printf.hpp"

namespace Napp {

// The values of a reference (its links left null); its called definition
// and its container by id.
struct ref_image {
  Reference::reference values;
  std::int64_t def = 0;
  std::optional<std::int64_t> container;
};

using ref_map = Pmap::pmap<std::int64_t, std::shared_ptr<const ref_image>>;
// Called definition (by id) -> (the definition, the number of references of
// the body calling it).
using called_map = Pmap::pmap<std::int64_t, std::pair<const definition*, std::int64_t>>;

struct body_image {
  std::int64_t id = 0;
  Definition::graph graph;  // as stored, automatic edges due or not
  bool stale = false;
  ref_map refs;             // the values of every reference of the graph
  called_map called;
};

struct def_image {
  // The header as it was; its port records give the port ids, whose values
  // are in the image's port table.
  Definition::def_header header;
  bool conditioned = false;
  std::vector<std::pair<Definition::opt_cond, std::shared_ptr<const body_image>>> bodies;
  std::vector<std::int64_t> callers;  // list order
  std::vector<std::int64_t> caller_owners;  // ids of the definitions holding them, each once
};

// A port record and the values it had when the image was taken.
struct port_entry {
  Nport::nport record;
  std::shared_ptr<const Nport::port_record> values;
};
using port_table = Pmap::pmap<std::int64_t, port_entry>;

struct image {
  std::vector<std::int64_t> bindings;                  // the table, in its order
  std::vector<std::shared_ptr<const def_image>> defs;  // every definition reached, by id
  std::shared_ptr<const ref_image> entry;              // the main reference, if any
  bool changed = false;
  port_table ports;
  std::uint64_t port_edits = 0;  // Nport::edit_count() when the table was read
};

namespace {

[[noreturn]] void internal_error(const std::string& what, const char* where) {
  Definition::detail::internal_error(what, where);
}

std::shared_ptr<const ref_image> image_of_ref(const Reference::reference& r) {
  if (r.def == nullptr) internal_error(Printf::sprintf("reference %d calls nothing", r.id), "Napp.freeze");
  auto i = std::make_shared<ref_image>(ref_image{r, r.def->header.id, std::nullopt});
  i->values.def = nullptr;
  i->values.container = nullptr;
  if (r.container != nullptr) i->container = r.container->id;
  return i;
}

// One more call of d. d is alive: a reference of the body calls it.
called_map add_call(called_map m, const definition* d) {
  return m.update(d->header.id, [&](std::optional<std::pair<const definition*, std::int64_t>> c) {
    return std::optional(std::make_pair(d, (c ? c->second : 0) + 1));
  });
}

// One call less of the definition of that id. The definition itself is
// not read: when its last call has gone it may have been deleted with it.
called_map remove_call(called_map m, std::int64_t id) {
  return m.update(id, [](std::optional<std::pair<const definition*, std::int64_t>> c)
                          -> std::optional<std::pair<const definition*, std::int64_t>> {
    if (!c || c->second <= 1) return std::nullopt;
    return std::make_pair(c->first, c->second - 1);
  });
}

// The image of the body: the previous one when nothing changed; else the
// previous one with the references it was told changed read again; else
// every reference read.
std::shared_ptr<const body_image> image_of_body(const Definition::def_body& b) {
  Definition::def_body::image_cache& cache = b.cache;
  if (cache.current && cache.image) return cache.image;
  const Definition::graph& g = Definition::body_access::raw(b);
  auto img = std::make_shared<body_image>();
  img->id = b.id;
  img->graph = g;
  img->stale = Definition::body_access::stale(b);
  if (!cache.image || cache.all_touched) {
    std::vector<std::pair<std::int64_t, std::shared_ptr<const ref_image>>> refs;
    std::map<std::int64_t, std::pair<const definition*, std::int64_t>> called;
    g.iter_vertex([&](const vertex& v) {
      if (!v.is_call()) return;
      refs.emplace_back(v.key(), image_of_ref(*v.ref()));
      auto& c = called[v.ref()->def->header.id];
      c.first = v.ref()->def;
      ++c.second;
    });
    img->refs = ref_map::of_sorted(refs);
    img->called = called_map::of_sorted(std::vector<std::pair<std::int64_t, std::pair<const definition*, std::int64_t>>>(
        called.begin(), called.end()));
  } else {
    img->refs = cache.image->refs;
    img->called = cache.image->called;
    for (const vertex& v : cache.touched) {
      const std::shared_ptr<const ref_image>* before = img->refs.find_ptr(v.key());
      if (g.mem_vertex(v)) {
        if (before != nullptr) img->called = remove_call(img->called, (*before)->def);
        img->refs = img->refs.add(v.key(), image_of_ref(*v.ref()));
        img->called = add_call(img->called, v.ref()->def);
      } else if (before != nullptr) {
        img->called = remove_call(img->called, (*before)->def);
        img->refs = img->refs.remove(v.key());
      }
    }
  }
  cache.image = img;
  cache.current = true;
  cache.all_touched = false;
  cache.touched.clear();
  return img;
}

std::shared_ptr<const def_image> image_of_def(const definition& d) {
  if (d.image_current && d.image) return d.image;
  auto img = std::make_shared<def_image>();
  img->header = d.header;
  img->conditioned = Definition::is_conditioning(d);
  Definition::iter_implc([&](const Definition::opt_cond& c, Definition::def_body& b) {
    img->bodies.emplace_back(c, image_of_body(b));
  }, d);
  for (const vertex& c : Definition::get_callers(d)) {
    img->callers.push_back(c.key());
    if (const definition* owner = Reference::get_parent_def(c)) img->caller_owners.push_back(owner->header.id);
  }
  std::sort(img->caller_owners.begin(), img->caller_owners.end());
  img->caller_owners.erase(std::unique(img->caller_owners.begin(), img->caller_owners.end()), img->caller_owners.end());
  d.image = img;
  d.image_current = true;
  return img;
}

// The port records named by a definition's header and conditions.
template <class F>
void iter_def_ports(const def_image& d, F f) {
  for (const auto* l : {&d.header.in_ports, &d.header.out_ports, &d.header.io_ports})
    for (const Nport::nport& p : *l) f(p);
  for (const auto& [c, b] : d.bodies)
    if (c) f(c->port);
}

bool same_values(const Nport::port_record& a, const Nport::port_record& b) {
  return a.id == b.id && a.name == b.name && a.dir == b.dir && a.cls == b.cls && a.typ == b.typ &&
         (a.size.same(b.size) || Symbolic::compare(a.size, b.size) == 0) && a.period == b.period;
}

port_table with_port(port_table t, const Nport::nport& p) {
  const port_entry* e = t.find_ptr(p->id);
  if (e != nullptr && e->record.same(p) && same_values(*e->values, *p)) return t;
  return t.add(p->id, port_entry{p, std::make_shared<const Nport::port_record>(*p)});
}

// The definitions the image must hold: those of the table, the main one,
// the detached ones, and every definition these call or whose bodies hold
// their callers, each once, by id.
class reach {
 public:
  void from(const definition* d) {
    if (d != nullptr && seen_.emplace(d->header.id, d).second) todo_.push_back(d);
  }
  // Walks along the calls; the bodies holding callers are followed from
  // the live callers lists only when an image names one not reached
  // otherwise (a body that the table no longer reaches).
  void run() {
    walk();
    bool closed = true;
    for (const auto& [id, img] : images_)
      for (std::int64_t owner : img->caller_owners) closed = closed && seen_.count(owner) != 0;
    if (closed) return;
    std::unordered_set<std::int64_t> scanned;
    for (bool grew = true; grew;) {
      grew = false;
      std::vector<const definition*> now;
      for (const auto& [id, d] : seen_)
        if (scanned.insert(id).second) now.push_back(d);
      for (const definition* d : now) {
        for (const vertex& c : Definition::get_callers(*d)) from(Reference::get_parent_def(c));
        grew = true;
      }
      walk();
    }
  }
  // The images, by id.
  std::vector<std::shared_ptr<const def_image>> images() const {
    std::vector<std::pair<std::int64_t, std::shared_ptr<const def_image>>> l(images_.begin(), images_.end());
    std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<const def_image>> out;
    out.reserve(l.size());
    for (auto& [id, i] : l) out.push_back(std::move(i));
    return out;
  }
  const std::unordered_map<std::int64_t, std::shared_ptr<const def_image>>& by_id() const { return images_; }

 private:
  void walk() {
    while (!todo_.empty()) {
      const definition* d = todo_.back();
      todo_.pop_back();
      const auto img = image_of_def(*d);
      images_.emplace(d->header.id, img);
      for (const auto& [c, b] : img->bodies)
        b->called.iter([&](std::int64_t, const std::pair<const definition*, std::int64_t>& callee) {
          from(callee.first);
        });
    }
  }
  std::unordered_map<std::int64_t, const definition*> seen_;
  std::unordered_map<std::int64_t, std::shared_ptr<const def_image>> images_;
  std::vector<const definition*> todo_;
};

}  // namespace

std::shared_ptr<const image> freeze(const napp& a) {
  reach r;
  const std::vector<std::shared_ptr<definition>> bound = a.defs.bindings();
  for (const auto& d : bound) r.from(d.get());
  if (a.entry_point) r.from(a.entry_point->ref()->def);
  for (const auto& d : a.detached) r.from(d.get());
  r.run();

  auto img = std::make_shared<image>();
  img->bindings.reserve(bound.size());
  for (const auto& d : bound) img->bindings.push_back(d->header.id);
  img->defs = r.images();
  if (a.entry_point) img->entry = image_of_ref(*a.entry_point->ref());
  img->changed = a.changed;

  // The port table: the previous one, with the ports of the definitions
  // imaged anew, all read again when a setter ran since.
  const std::shared_ptr<const image>& last = a.last_image;
  img->port_edits = Nport::edit_count();
  if (last) {
    img->ports = last->ports;
    if (last->port_edits != img->port_edits)
      last->ports.iter([&](std::int64_t, const port_entry& e) { img->ports = with_port(img->ports, e.record); });
    std::unordered_map<std::int64_t, const def_image*> before;
    for (const auto& d : last->defs) before.emplace(d->header.id, d.get());
    for (const auto& d : img->defs) {
      const auto it = before.find(d->header.id);
      if (it == before.end() || it->second != d.get())
        iter_def_ports(*d, [&](const Nport::nport& p) { img->ports = with_port(img->ports, p); });
    }
  } else {
    for (const auto& d : img->defs)
      iter_def_ports(*d, [&](const Nport::nport& p) { img->ports = with_port(img->ports, p); });
  }
  a.last_image = img;
  return img;
}

namespace {

// The new records of a thawed application, by id.
class thawer {
 public:
  explicit thawer(const image& im) : im_(im) {}

  napp run() {
    for (const auto& d : im_.defs) make_def(*d);
    for (const auto& d : im_.defs)
      for (const auto& [c, b] : d->bodies) make_refs(*b);
    if (im_.entry) entry_ = make_ref(*im_.entry);
    for (const auto& d : im_.defs)
      for (const auto& [c, b] : d->bodies) make_graph(*b);
    for (const auto& d : im_.defs) {
      definition& nd = *defs_.at(d->header.id);
      for (auto id = d->callers.rbegin(); id != d->callers.rend(); ++id)
        if (const auto r = ref_opt(*id)) Definition::add_caller(vertex::call(r), nd);
    }

    napp to;
    std::unordered_set<std::int64_t> bound;
    for (std::int64_t id : im_.bindings) {
      to.defs.enter(defs_.at(id));
      bound.insert(id);
    }
    if (entry_) to.entry_point = vertex::call(entry_);
    to.changed = im_.changed;
    for (const auto& d : im_.defs)
      if (bound.count(d->header.id) == 0) to.detached.push_back(defs_.at(d->header.id));
    seed(to);
    return to;
  }

 private:
  Nport::nport port(const Nport::nport& p) {
    auto [it, fresh] = ports_.try_emplace(p->id);
    if (fresh) {
      // A port that no header names (which the model does not make) keeps
      // the values its record has now.
      const port_entry* e = im_.ports.find_ptr(p->id);
      const Nport::port_record& values = e != nullptr ? *e->values : *p;
      // The two precedence ports stay the very records every definition
      // shares (the automatic edges are made on them), unless they were
      // changed since the image was taken.
      const Nport::nport* shared = nullptr;
      for (const Nport::nport* q : {&Nport::precedence_in_port(), &Nport::precedence_out_port()})
        if (p.same(*q) && same_values(values, **q)) shared = q;
      it->second = shared != nullptr ? *shared : Nport::nport(std::make_shared<Nport::port_record>(values));
    }
    return it->second;
  }
  std::vector<Nport::nport> ports(const std::vector<Nport::nport>& l) {
    std::vector<Nport::nport> out;
    out.reserve(l.size());
    for (const Nport::nport& p : l) out.push_back(port(p));
    return out;
  }

  void make_def(const def_image& d) {
    auto nd = std::make_shared<definition>();
    nd->header = d.header;
    nd->header.in_ports = ports(d.header.in_ports);
    nd->header.out_ports = ports(d.header.out_ports);
    nd->header.io_ports = ports(d.header.io_ports);
    auto body = [&](const body_image& b) {
      auto nb = std::make_unique<Definition::def_body>(b.id, nd.get());
      bodies_.emplace(b.id, nb.get());
      return nb;
    };
    if (!d.conditioned) {
      nd->impl = Definition::Single{body(*d.bodies.at(0).second)};
    } else {
      Definition::Conditioned c;
      for (const auto& [k, b] : d.bodies) c.add_back(Cond::cond{port(k->port), k->value}, body(*b));
      nd->impl = std::move(c);
    }
    defs_.emplace(d.header.id, std::move(nd));
  }

  std::shared_ptr<Reference::reference> make_ref(const ref_image& r) {
    auto nr = std::make_shared<Reference::reference>(r.values);
    const auto d = defs_.find(r.def);
    if (d == defs_.end()) internal_error(Printf::sprintf("definition %d of no image", r.def), "Napp.thaw");
    nr->def = d->second.get();
    if (r.container) {
      const auto b = bodies_.find(*r.container);
      if (b != bodies_.end()) nr->container = b->second;
    }
    return nr;
  }

  void make_refs(const body_image& b) {
    b.refs.iter([&](std::int64_t id, const std::shared_ptr<const ref_image>& r) {
      if (refs_.count(id) == 0) refs_.emplace(id, make_ref(*r));
    });
  }

  std::shared_ptr<Reference::reference> ref_opt(std::int64_t id) const {
    const auto it = refs_.find(id);
    if (it != refs_.end()) return it->second;
    if (entry_ && entry_->id == id) return entry_;
    return nullptr;
  }

  vertex vert(const vertex& v) const {
    if (v.is_call()) {
      const auto r = refs_.find(v.key());
      if (r == refs_.end()) internal_error(Printf::sprintf("reference %d of no image", v.key()), "Napp.thaw");
      return vertex::call(r->second);
    }
    const auto b = bodies_.find(v.key());
    if (b == bodies_.end()) internal_error(Printf::sprintf("body %d of no image", v.key()), "Napp.thaw");
    return v.kind() == Basictypes::vertex_kind::DataProvider ? Reference::datap(*b->second)
                                                             : Reference::datac(*b->second);
  }

  void make_graph(const body_image& b) {
    std::vector<vertex> vertices;
    vertices.reserve(static_cast<std::size_t>(b.graph.nb_vertex()));
    b.graph.iter_vertex([&](const vertex& v) { vertices.push_back(vert(v)); });
    std::vector<Basictypes::dependence> edges;
    edges.reserve(static_cast<std::size_t>(b.graph.nb_edges()));
    b.graph.iter_edges_e([&](const Basictypes::dependence& e) {
      edges.push_back(Basictypes::dependence{
          vert(e.src), Basictypes::dependence_label{port(e.label.src), e.label.cls, port(e.label.dst)}, vert(e.dst)});
    });
    Definition::body_access::restore(*bodies_.at(b.id), Definition::graph::of_parts(std::move(vertices), edges),
                                     b.stale);
  }

  // The new application's caches hold the image's parts: its next snapshot
  // shares them instead of reading everything again.
  void seed(napp& to) {
    auto last = std::make_shared<image>(im_);
    last->defs.clear();
    last->ports = port_table();
    for (const auto& d : im_.defs) {
      definition& nd = *defs_.at(d->header.id);
      auto nimg = std::make_shared<def_image>(*d);
      nimg->header = nd.header;
      std::size_t i = 0;
      Definition::iter_implc([&](const Definition::opt_cond& c, Definition::def_body& b) {
        const body_image& old = *d->bodies.at(i).second;
        auto nb = std::make_shared<body_image>();
        nb->id = old.id;
        nb->graph = Definition::body_access::raw(b);
        nb->stale = old.stale;
        nb->refs = old.refs;
        old.called.iter([&](std::int64_t id, const std::pair<const definition*, std::int64_t>& n) {
          nb->called = nb->called.add(id, std::make_pair(defs_.at(id).get(), n.second));
        });
        b.cache.image = nb;
        b.cache.current = true;
        b.cache.all_touched = false;
        b.cache.touched.clear();
        nimg->bodies.at(i++) = {c, nb};
      }, nd);
      nd.image = nimg;
      nd.image_current = true;
      last->defs.push_back(nimg);
      iter_def_ports(*nimg, [&](const Nport::nport& p) {
        last->ports = last->ports.add(p->id, port_entry{p, std::make_shared<const Nport::port_record>(*p)});
      });
    }
    last->port_edits = Nport::edit_count();
    to.last_image = last;
  }

  const image& im_;
  std::unordered_map<std::int64_t, Nport::nport> ports_;
  std::unordered_map<std::int64_t, std::shared_ptr<definition>> defs_;
  std::unordered_map<std::int64_t, Definition::def_body*> bodies_;
  std::unordered_map<std::int64_t, std::shared_ptr<Reference::reference>> refs_;
  std::shared_ptr<Reference::reference> entry_;
};

}  // namespace

napp thaw(const image& s) { return thawer(s).run(); }

napp deep_copy(const napp& a) { return thaw(*freeze(a)); }

}  // namespace Napp
