// What the benchmarks of the definition-editor window share: Tk on a
// private virtual display, and a window showing a generated main definition
// of n references to f (inputs a, b, output o), reference k feeding a of
// k + 1 and b of k + 2, laid out in rows of 40.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"
#include "tests/support/virtual_display.hpp"

namespace Definition_window_bench {

using Basictypes::vertex;
using Nport::nport;
using Nport::nport_dir;

struct gui_session {
  Test_support::virtual_display display;
  bool open = false;
  explicit gui_session(const std::string& name) : display(name) {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Cor_event::install_hooks([] {}, [] {});
    open = true;
  }
  ~gui_session() {
    if (open) Tcltk::close();
  }
};

// The session of the benchmark program of that name, made by the first call.
inline gui_session& session(const std::string& name) {
  static gui_session s(name);
  return s;
}

inline nport port(const std::string& name, nport_dir dir) {
  return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
}

inline constexpr std::int64_t columns = 40;

// A window showing a main definition of n references to f (inputs a, b,
// output o), reference k feeding a of k + 1 and b of k + 2.
struct window {
  std::shared_ptr<Napp_v::t> app = Napp_v::create();
  std::shared_ptr<Graphic_tools::graphic_context> ctx = Graphic_tools::create();
  Ihm_ctk::main_window mw;
  std::shared_ptr<Cvs_info::cvs_info> info;
  std::string top;

  explicit window(std::int64_t n) {
    Definition::init();
    auto f = Definition::create("", "f", Definition::Function{}, {});
    const nport a = port("a", nport_dir::In), b = port("b", nport_dir::In), o = port("o", nport_dir::Out);
    for (const nport& p : {a, b, o}) Definition::add_port(p, *f);
    auto main = Definition::create("", "main", Definition::Function{}, {});
    Napp_v::add_def(f, *app);
    Napp_v::add_def(main, *app);
    Napp_v::set_as_main(*main, {}, *app);
    std::vector<std::pair<Definition::opt_cond, vertex>> refs;
    std::vector<std::pair<Definition::opt_cond, Basictypes::dependence>> deps;
    for (std::int64_t k = 0; k < n; ++k) {
      const vertex r = Reference::create("r" + std::to_string(k), *f, {});
      Coord_mgr::set_ref_coords(ctx->coords, r, {20 + 120 * (k % columns), 20 + 90 * (k / columns)});
      refs.emplace_back(std::nullopt, r);
    }
    for (std::int64_t k = 0; k + 1 < n; ++k) {
      deps.emplace_back(std::nullopt, Dependency::create({refs[k].second, o}, Nport::nport_class::Data,
                                                         {refs[k + 1].second, a}));
      if (k + 2 < n)
        deps.emplace_back(std::nullopt, Dependency::create({refs[k].second, o}, Nport::nport_class::Data,
                                                           {refs[k + 2].second, b}));
    }
    Definition::add_all(std::move(refs), std::move(deps), *main);
    mw.frame = ".";
    top = View::top_draw(mw, ".", app, nullptr, ctx);
    info = View::find_window(top);
  }
  ~window() { Tcltk::destroy(top); }
};

}  // namespace Definition_window_bench
