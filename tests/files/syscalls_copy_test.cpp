// Copies of a selection: free names, paste with its trial, superblock
// extraction with its boundary ports and reconnections, a model left as it
// was by a refused or failed copy, and copies that undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/syscalls.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::vertex;
using Definition::definition;
using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Nport::nport;
using Nport::nport_dir;

const Types::coord2d nowhere = Types::No_coord{};

// src: out o; snk: in i; snk2: in i, out o.
// top (x in, y out): a of src, k and l of snk, with a.o -> k.i, a.o -> l.i;
// g2: empty, with input x;
// ext (x in, y out): X of src (period 4), A (period 2), B, C, D (period 4)
//   of snk2, with X.o -> A.i, A.o -> B.i, B.o -> C.i, B.o -> D.i, C.o -> y;
// mid: called from top2 with period 4, holds z of snk2 (period 1); top2
//   also holds t3 of snk2 (period 3);
// io: an input-output port z, and a of src.
struct model {
  tree t;
  model() {
    auto& src = t.def("src", Function{}, {}, {"o"});
    auto& snk = t.def("snk", Function{}, {"i"});
    auto& snk2 = t.def("snk2", Function{}, {"i"}, {"o"});
    auto& top = t.def("top", Function{}, {"x"}, {"y"});
    const vertex a = t.ref(top, "a", src);
    const vertex k = t.ref(top, "k", snk);
    const vertex l = t.ref(top, "l", snk);
    t.link(top, a, "o", k, "i");
    t.link(top, a, "o", l, "i");
    t.def("g2", Function{}, {"x"});
    auto& ext = t.def("ext", Function{}, {"x"}, {"y"});
    const vertex X = t.ref(ext, "X", src, std::nullopt, 4);
    const vertex A = t.ref(ext, "A", snk2, std::nullopt, 2);
    const vertex B = t.ref(ext, "B", snk2, std::nullopt, 4);
    const vertex C = t.ref(ext, "C", snk2, std::nullopt, 4);
    const vertex D = t.ref(ext, "D", snk2, std::nullopt, 4);
    t.link(ext, X, "o", A, "i");
    t.link(ext, A, "o", B, "i");
    t.link(ext, B, "o", C, "i");
    t.link(ext, B, "o", D, "i");
    t.link(ext, C, "o", t.out(ext), "y");
    auto& mid = t.def("mid", Function{});
    t.ref(mid, "z", snk2, std::nullopt, 1);
    auto& top2 = t.def("top2", Function{});
    t.ref(top2, "m", mid, std::nullopt, 4);
    t.ref(top2, "t3", snk2, std::nullopt, 3);
    auto& io = t.def("io", Function{}, {}, {}, {}, "", {"z"});
    t.ref(io, "a", src);
    (void)snk;
  }
};

dependence dep(session& s, const std::string& def, const std::string& u, const std::string& p, const std::string& w,
               const std::string& q) {
  Definition::def_body& b = Definition::select_body(std::nullopt, s.def(def));
  const auto end = [&](const std::string& name) {
    if (name == "<in>") return Reference::datap(b);
    if (name == "<out>") return Reference::datac(b);
    return s.ref(def, name);
  };
  return tree::dep(end(u), p, end(w), q);
}

std::vector<std::string> ref_names(session& s, const std::string& def) {
  std::vector<std::string> names;
  for (const vertex& v : Definition::get_references(std::nullopt, s.def(def))) names.push_back(Reference::get_name(v));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> port_names(session& s, const std::string& def) {
  std::vector<std::string> names;
  Definition::iter_ports(
      [&](const nport& p) {
        if (!Nport::is_precedence(p)) names.push_back(p->name + ":" + Nport::dir_string(p->dir));
      },
      s.def(def));
  return names;
}

std::vector<std::string> edges(session& s, const std::string& def) {
  return Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, s.def(def)));
}

}  // namespace

TEST(CopyNames, FreeNamesCountFromOne) {
  const auto taken = [](std::vector<std::string> l) {
    return [l](const std::string& n) { return std::find(l.begin(), l.end(), n) == l.end(); };
  };
  struct name_case {
    bool try_plain;
    const char* suffix;
    std::vector<std::string> taken;
    const char* name;
    const char* expected;
  };
  const std::vector<name_case> cases = {
      {true, "_copy", {}, "a", "a"},
      {true, "_copy", {"a"}, "a", "a_copy1"},
      {true, "_copy", {"a", "a_copy1", "a_copy3"}, "a", "a_copy2"},
      {false, "_def", {}, "superblock", "superblock_def1"},
      {false, "_def", {"superblock_def1"}, "superblock", "superblock_def2"},
      {false, "", {"superblock", "superblock1"}, "superblock", "superblock2"},
  };
  for (const name_case& c : cases)
    EXPECT_EQ(Syscalls::propose_new_name_gen(c.try_plain, c.suffix, taken(c.taken), c.name), c.expected) << c.name;

  model m;
  session s(m.t);
  EXPECT_FALSE(Syscalls::is_valid_ref_name(s.def("top"), "a"));
  EXPECT_TRUE(Syscalls::is_valid_ref_name(s.def("top"), "x"));
  EXPECT_FALSE(Syscalls::is_valid_prt_name(s.def("top"), "y"));
  EXPECT_TRUE(Syscalls::is_valid_prt_name(s.def("top"), "a"));
  EXPECT_FALSE(Syscalls::is_valid_def_name(*s.app, "top"));
  EXPECT_TRUE(Syscalls::is_valid_def_name(*s.app, "superblock_def1"));
}

TEST(CopyDef, ADeepCopySharesNothingWithTheModel) {
  model m;
  session s(m.t);
  const std::string before = s.text();
  const auto copy = Syscalls::copy_def(s.def("top"));
  EXPECT_EQ(copy->header.id, s.def("top").header.id);
  EXPECT_NE(copy.get(), &s.def("top"));
  // The references call copies of the definitions, which know copies of
  // all their callers.
  const auto find = [&](const char* name) {
    return Definition::find_reference([&](const vertex& v) { return Reference::get_name(v) == name; }, std::nullopt,
                                      *copy);
  };
  definition& src = Reference::get_def(find("a"));
  EXPECT_NE(&src, &s.def("src"));
  EXPECT_EQ(Definition::get_callers(src).size(), Definition::get_callers(s.def("src")).size());
  Definition::add_new_reference("new", Reference::get_def(find("k")), {}, 0, std::nullopt, *copy);
  Definition::add_port(Defmodel_fixture::make_port("p", nport_dir::In), *copy);
  Definition::set_port_name("renamed", tree::find(*copy, "x", {nport_dir::In}), *copy);
  Definition::remove_reference(find("a"), std::nullopt, *copy);
  Reference::set_period(find("l"), 8);
  EXPECT_EQ(s.text(), before);
}

TEST(Paste, CopiesTakeFreeNamesAndUndo) {
  model m;
  session s(m.t);
  // Into the definition holding a: a_copy1, then a_copy2.
  s.accept([&] { Syscalls::copy_subgraph({}, {s.ref("top", "a")}, {}, std::nullopt, s.def("top")); },
           Syscalls::Reported::copy_subgraph);
  s.accept([&] { Syscalls::copy_subgraph({}, {s.ref("top", "a")}, {}, std::nullopt, s.def("top")); },
           Syscalls::Reported::copy_subgraph);
  EXPECT_EQ(ref_names(s, "top"), (std::vector<std::string>{"a", "a_copy1", "a_copy2", "k", "l"}));
  // Into a definition without a: a itself. The callee knows its new caller.
  const std::size_t callers = Definition::get_callers(s.def("src")).size();
  s.accept([&] { Syscalls::copy_subgraph({}, {s.ref("top", "a")}, {}, std::nullopt, s.def("g2")); },
           Syscalls::Reported::copy_subgraph);
  EXPECT_EQ(ref_names(s, "g2"), std::vector<std::string>{"a"});
  EXPECT_EQ(Definition::get_callers(s.def("src")).size(), callers + 1);
}

TEST(Paste, PortsReferencesAndDependencesGoTogether) {
  model m;
  session s(m.t);
  Syscalls::copy_maps maps;
  // Both x and y of top go into g2, which has an input x: x_copy1 and y; the
  // dependences between the copied items follow, the boundary vertices of
  // g2 standing for the copied ports.
  s.accept(
      [&] {
        const nport x = s.port("top", "x", nport_dir::In), y = s.port("top", "y", nport_dir::Out);
        maps = Syscalls::copy_subgraph({x, y}, {s.ref("top", "a"), s.ref("top", "k")},
                                       {dep(s, "top", "a", "o", "k", "i")}, std::nullopt, s.def("g2"));
      },
      Syscalls::Reported::copy_subgraph);
  EXPECT_EQ(port_names(s, "g2"), (std::vector<std::string>{"x:In", "x_copy1:In", "y:Out"}));
  EXPECT_EQ(ref_names(s, "g2"), (std::vector<std::string>{"a", "k"}));
  EXPECT_EQ(edges(s, "g2"), std::vector<std::string>{"a.o --> k.i"});
  EXPECT_EQ(maps.refs.cardinal(), 2);
  EXPECT_EQ(maps.ports.cardinal(), 2);

  // Two ports named x (an input and an output) become x and x_copy1.
  tree t;
  t.def("one", Function{}, {"x"});
  t.def("two", Function{}, {}, {"x"});
  t.def("dst", Function{});
  session s2(t);
  s2.accept(
      [&] {
        Syscalls::copy_subgraph({s2.port("one", "x", nport_dir::In), s2.port("two", "x", nport_dir::Out)}, {}, {},
                                std::nullopt, s2.def("dst"));
      },
      Syscalls::Reported::copy_subgraph);
  EXPECT_EQ(port_names(s2, "dst"), (std::vector<std::string>{"x:In", "x_copy1:Out"}));

  // A dependence from an own input to a copied reference.
  s.accept(
      [&] {
        Syscalls::copy_subgraph({s.port("top", "x", nport_dir::In)}, {s.ref("top", "l")},
                                {dep(s, "top", "<in>", "x", "l", "i")}, std::nullopt, s.def("top"));
      },
      Syscalls::Reported::copy_subgraph);
  EXPECT_EQ(port_names(s, "top"), (std::vector<std::string>{"x:In", "x_copy1:In", "y:Out"}));
}

TEST(Paste, ARefusedOrFailedPasteLeavesTheTargetAsItWas) {
  model m;
  session s(m.t);
  // The second reference breaks the callers' period rule: the trial fails
  // before the target changes.
  EXPECT_EQ(s.refused([&] {
    Syscalls::copy_subgraph({}, {s.ref("mid", "z"), s.ref("top2", "t3")}, {}, std::nullopt, s.def("mid"));
  }),
            std::vector<std::string>{
                "Reference t3 was not added to definition 'mid' for the following reasons:\n\n||Adding these "
                "references with these periods will make the hyper period of the definition incompatible with the "
                "period of one of its caller: reference m in definition top2"});
  // The last rule to be tried (the dependences) fails after the references
  // went into the trial.
  EXPECT_EQ(s.refused([&] {
    Syscalls::copy_subgraph({}, {s.ref("top", "a")}, {}, std::nullopt, s.def("io"));
  }),
            std::vector<std::string>{"Reference a_copy1 was not added to definition 'io' for the following "
                                     "reasons:\n\n||You cannot add any reference to a definition containing IO ports"});
  // A dependence whose source is not among the copies: Not_found, nothing
  // changed, and the callee keeps its callers.
  const std::string before = s.text();
  const std::size_t callers = Definition::get_callers(s.def("snk")).size();
  EXPECT_THROW(Syscalls::copy_subgraph({}, {s.ref("top", "k")}, {dep(s, "top", "a", "o", "k", "i")}, std::nullopt,
                                       s.def("top")),
               Not_found);
  EXPECT_EQ(s.text(), before);
  EXPECT_EQ(Definition::get_callers(s.def("snk")).size(), callers);
  EXPECT_FALSE(Error::errors_ocurred());
}

TEST(Superblock, ExtractionBuildsTheBoundaryAndReconnects) {
  model m;
  session s(m.t);
  // superblock_def1 is taken already.
  s.accept([&] { Syscalls::add_new_definition("", "superblock_def1", Function{}, {}, *s.app); },
           Change::change::add_definitions);
  Syscalls::superblock sb;
  // B and C selected: A.o -> B.i enters, B.o -> D.i and C.o -> y leave.
  s.accept(
      [&] {
        const std::vector<vertex> refs{s.ref("ext", "B"), s.ref("ext", "C")};
        sb = Syscalls::make_super_bloc({}, refs, {dep(s, "ext", "B", "o", "C", "i")}, std::nullopt, s.def("ext"),
                                       nowhere, *s.app);
        EXPECT_EQ(Reference::get_name(sb.reference), "superblock1");
        // The selection stays until the editor removes it.
        EXPECT_EQ(edges(s, "ext").size(), 8u);
        Syscalls::remove_reference_list(refs, std::nullopt, s.def("ext"));
      },
      Syscalls::Reported::extract_as_superblock);
  EXPECT_EQ(port_names(s, "superblock_def2"), (std::vector<std::string>{"i:In", "o:Out", "o_copy1:Out"}));
  EXPECT_EQ(ref_names(s, "superblock_def2"), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(edges(s, "superblock_def2"),
            (std::vector<std::string>{"B.o --> C.i", "B.o --> o", "C.o --> o_copy1", "i --> B.i"}));
  EXPECT_EQ(edges(s, "ext"), (std::vector<std::string>{"X.o --> A.i", "A.o --> superblock1.i",
                                                       "superblock1.o --> D.i", "superblock1.o_copy1 --> y"}));
  // The superblock's hyper-period.
  EXPECT_EQ(Reference::get_period(s.ref("ext", "superblock1")), 4);
  EXPECT_EQ(sb.inputs.cardinal(), 1);
  EXPECT_EQ(sb.outputs.cardinal(), 2);
}

TEST(Superblock, CrossingsOfOnePortShareOneBoundaryPort) {
  model m;
  session s(m.t);
  // A and B selected: X.o -> A.i enters, B.o -> C.i and B.o -> D.i leave
  // from the same port.
  Syscalls::superblock sb;
  s.accept(
      [&] {
        const std::vector<vertex> refs{s.ref("ext", "A"), s.ref("ext", "B")};
        sb = Syscalls::make_super_bloc({}, refs, {dep(s, "ext", "A", "o", "B", "i")}, std::nullopt, s.def("ext"),
                                       nowhere, *s.app);
        Syscalls::remove_reference_list(refs, std::nullopt, s.def("ext"));
      },
      Syscalls::Reported::extract_as_superblock);
  EXPECT_EQ(port_names(s, "superblock_def1"), (std::vector<std::string>{"i:In", "o:Out"}));
  EXPECT_EQ(sb.outputs.cardinal(), 1);
  EXPECT_EQ(edges(s, "ext"), (std::vector<std::string>{"X.o --> superblock1.i", "C.o --> y", "superblock1.o --> C.i",
                                                       "superblock1.o --> D.i"}));
  EXPECT_TRUE(Definition::mem_dependence(dep(s, "ext", "superblock1", "o", "C", "i"), std::nullopt, s.def("ext")));
  EXPECT_TRUE(Definition::mem_dependence(dep(s, "ext", "superblock1", "o", "D", "i"), std::nullopt, s.def("ext")));
  EXPECT_TRUE(Definition::mem_dependence(dep(s, "ext", "X", "o", "superblock1", "i"), std::nullopt, s.def("ext")));
  EXPECT_EQ(Reference::get_period(s.ref("ext", "superblock1")), 4);
}

TEST(Superblock, ASelectedOwnPortKeepsItsSideWithItsDirectionSwapped) {
  model m;
  session s(m.t);
  // y alone: C.o -> y enters the selection through the container's output.
  s.accept(
      [&] {
        Syscalls::make_super_bloc({s.port("ext", "y", nport_dir::Out)}, {}, {}, std::nullopt, s.def("ext"), nowhere,
                                  *s.app);
      },
      Syscalls::Reported::extract_as_superblock);
  EXPECT_EQ(port_names(s, "superblock_def1"), (std::vector<std::string>{"y_copy1:In", "y:Out"}));
  EXPECT_EQ(edges(s, "superblock_def1"),
            std::vector<std::string>{Dependency::to_string(
                dep(s, "superblock_def1", "<in>", "y_copy1", "<out>", "y"))});
  EXPECT_TRUE(
      Definition::mem_dependence(dep(s, "ext", "C", "o", "superblock1", "y_copy1"), std::nullopt, s.def("ext")));
  // No reference inside: no hyper-period.
  EXPECT_EQ(Reference::get_period(s.ref("ext", "superblock1")), 0);
}

TEST(Superblock, AFailedExtractionLeavesTheModelAsItWas) {
  model m;
  session s(m.t);
  // The reference to the superblock cannot go into a definition with an
  // input-output port: the new definition goes again.
  EXPECT_EQ(s.refused([&] {
    Syscalls::make_super_bloc({}, {s.ref("io", "a")}, {}, std::nullopt, s.def("io"), nowhere, *s.app);
  }),
            std::vector<std::string>{"Reference 'superblock1' on definition 'superblock_def1' was not added to "
                                     "definition 'io' for the following reasons:\n\n||You cannot add any reference to a "
                                     "definition containing IO ports"});
  // A and E (period 3) make a superblock of period 6, which X (period 4)
  // cannot feed: the reference, its dependences and the definition go.
  Definition::add_new_reference("E", s.def("snk2"), {}, 3, std::nullopt, s.def("ext"));
  EXPECT_EQ(s.refused([&] {
    Syscalls::make_super_bloc({}, {s.ref("ext", "A"), s.ref("ext", "E")}, {}, std::nullopt, s.def("ext"), nowhere,
                              *s.app);
  }),
            std::vector<std::string>{"Error on dependence X.o -> superblock1.i in definition ext\n||[bad periods]"});
  EXPECT_TRUE(Syscalls::is_valid_def_name(*s.app, "superblock_def1"));
  // Dependences that are not the container's own are searched for cycles
  // inside the superblock.
  testing::internal::CaptureStdout();  // the cycle is printed
  EXPECT_EQ(s.refused([&] {
    Syscalls::make_super_bloc({}, {s.ref("ext", "B"), s.ref("ext", "C")},
                              {dep(s, "ext", "B", "o", "C", "i"), dep(s, "ext", "C", "o", "B", "i")}, std::nullopt,
                              s.def("ext"), nowhere, *s.app);
  }),
            std::vector<std::string>{"Error on dependence C.o -> B.i in definition superblock_def1\n||[cycle]"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cycle in definition superblock_def1: B.__dummy -> C.__dummy\n");
}
