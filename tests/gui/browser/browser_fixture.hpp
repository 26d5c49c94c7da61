// A small definition model to browse, and hooks that log what the
// notifications of the synthetic events call.
//
//   app (main)                        no port
//    └ filter -> flt<n> := 3          flt: inputs c, x; output y;
//                                     conditioned on c: c = 2 (first), c = 1
//        ├ lp  -> filters/lowpass<k> := n * 2   in the body of c = 1
//        └ lp2 -> filters/lowpass<k> := 7       in the body of c = 2
//   filters/lowpass<k>: input i, output o, an empty body
//
// Definitions and references are fetched again from the application after
// an undo or a redo, which replaces them (`def`, `ref`).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/napp_v.hpp"
#include "common/symbolic.hpp"
#include "gui/browser/browser.hpp"
#include "gui/common/cor_event.hpp"

namespace Browser_fixture {

using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;

inline Symbolic::expression num(double x) { return Symbolic::Float{x}; }
inline Symbolic::expression var(const std::string& n) { return Symbolic::Var{n}; }

struct nav_model {
  Defmodel_fixture::tree t;
  definition& lowpass;
  definition& flt;
  definition& app_def;
  Cond::cond c1, c2;
  vertex filter, lp, lp2;
  std::shared_ptr<Napp_v::t> app;

  nav_model()
      : lowpass(t.def("lowpass", Definition::Function{}, {"i"}, {"o"}, {"k"}, "filters")),
        flt(t.def("flt", Definition::Function{}, {"c", "x"}, {"y"}, {"n"})),
        app_def(t.def("app", Definition::Function{})) {
    const std::vector<Cond::cond> cs = Defmodel_fixture::tree::condition(flt, "c", {1, 2});
    c1 = cs[0];
    c2 = cs[1];
    lp = t.ref(flt, "lp", lowpass, c1);
    lp2 = t.ref(flt, "lp2", lowpass, c2);
    filter = t.ref(app_def, "filter", flt);
    Reference::set_args({Symbolic::Binop{Symbolic::mul_op, var("n"), num(2)}}, lp);
    Reference::set_args({num(7)}, lp2);
    Reference::set_args({num(3)}, filter);
    app = std::make_shared<Napp_v::t>(t.app(&app_def));
  }

  // The definition of that name in the application as it is now.
  definition& def(const std::string& name, const std::string& lib = "") {
    return Napp_v::find_def(lib, name, *app);
  }
  // The reference of that name in the body of the definition for the
  // condition, as the application holds it now.
  vertex ref(const std::string& def_name, const std::string& name, const opt_cond& c = std::nullopt) {
    return Definition::find_reference([&](const vertex& v) { return Reference::get_name(v) == name; }, c,
                                      def(def_name));
  }
};

// Installs hooks that log "mark" and "title", and listens to the move
// event on no window: `log` tells what `Cor_event::move_done` did.
class hooks_log {
 public:
  hooks_log() : mark_(Cor_event::mark_modified_hook()), title_(Cor_event::refresh_title_hook()) {
    Cor_event::install_hooks([this] { log.push_back("mark"); }, [this] { log.push_back("title"); });
  }
  ~hooks_log() { Cor_event::install_hooks(mark_, title_); }
  hooks_log(const hooks_log&) = delete;
  hooks_log& operator=(const hooks_log&) = delete;

  std::vector<std::string> log;

 private:
  std::function<void()> mark_, title_;
};

// The value of parameter `name` in the browser's environment.
inline std::int64_t param(const Browser::browser& b, const std::string& name) {
  return Env::numeric(Browser::get_env(b), var(name));
}

}  // namespace Browser_fixture
