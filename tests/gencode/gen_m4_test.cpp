// The m4 text of the processor files and of the architecture file, on
// scheduled graphs built operation by operation: the sections of a
// processor file, the argument lists and call forms of the operations, the
// semaphore calls and their conditions, the walk of the optimisation trees,
// the architecture file, and the expansion of every text by GNU m4 against
// the stub libraries of tests/gencode/m4.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_m4.hpp"
#include "gencode/gen_out.hpp"
#include "gencode_fixture.hpp"
#include "m4_check.hpp"

namespace {

namespace AT = Adequationtypes;
namespace fs = std::filesystem;
using namespace Gencode_fixture;
using Gen_in::phase_kind;
using Gen_out::buf_flag;
using Gen_out::sem_opn;
using Tmap::key;
using Texts = std::vector<std::string>;
using Settings = std::vector<std::pair<Gen_options::option_kind, bool>>;
using K = Gen_options::option_kind;

// The settings of a generation: the optimised sequences always on.
const Settings generation{{K::Optim_seq, true}};
const Settings plain{};
const Settings chronos{{K::Chronos, true}, {K::Optim_seq, true}};
const Settings opn_macros{{K::Opn_macro, true}, {K::Optim_seq, true}};

class M4 : public Scene {
 protected:
  struct built {
    Gen_archi::archi a;
    Gen_in::gencode_in m;
    Gen_out::gencode_out o;
  };
  built build(const Settings& settings = generation) const {
    built b{model(), {}, {}};
    b.m = Gen_in::create_gencode_in(dir_ + "/app.cvn", {}, b.a, g);
    b.o = Gen_out::create_gencode_out(b.a, b.m, settings);
    return b;
  }
  static key out_of(const built& b, adeq_id id) {
    return Gen_out::get_gcout_in_opn_out_opn(b.o, Gen_in::get_gcin_adeq_in_opn(b.m, id));
  }
  static key proc_of(const built& b, const std::string& opr) {
    return Gen_out::find_gcout_proc_opr(b.o, Tmap::find(b.a.oprs, [&](const Gen_archi::opr& o) { return o.ref == opr; }));
  }
  static std::string processor(const built& b, const std::string& opr) {
    return M4_check::masked(Gen_m4::string_processor(b.a, b.o, proc_of(b, opr)));
  }
  // Writes every file of the models and expands each with m4.
  void expand_all(const built& b) const {
    Gen_m4::gen_processors(b.a, b.o);
    Gen_m4::gen_architecture(b.a, b.o);
    std::vector<std::string> files{Gen_m4::architecture_file(b.o)};
    Tmap::iter([&](key p, const Gen_out::proc&) { files.push_back(Gen_m4::processor_file(b.a, b.o, p)); }, b.o.prcs);
    for (const std::string& f : files) {
      SCOPED_TRACE(f);
      const M4_check::result r = M4_check::run(f);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    }
  }
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  const std::string dir_ = std::string(CORVANE_TEST_TMP) + "/gen_m4";
  Tables tables{Tmap::implementation::patricia};
};

TEST_F(M4, Scratch) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id c = comp("c", P2, 1, {in_port("i"), out_port("o")});
  const auto [send, recv] = transfer(out(s), P1, P2, 0);
  link(out(recv, "out"), in(c));
  const built b = build();
  std::cout << processor(b, "P1") << "=====\n" << processor(b, "P2") << "=====\n"
            << M4_check::masked(Gen_m4::string_architecture(b.a, b.o)) << "=====\n";
  expand_all(b);
}

}  // namespace
