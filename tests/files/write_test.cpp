// The application writer: exact texts, and files that read back into the
// same model.
#include "files/write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "cvn_fixture.hpp"

namespace {

using Cvn_fixture::data;
using Cvn_fixture::scratch;
using Cvn_fixture::read_file;
using Cvn_fixture::write_file;

// ---------------------------------------------------------------------------
// The whole model, as values that compare field by field.

using port_fields = std::tuple<std::string, Types::direction, std::string, Symbolic::expression, Types::port_class,
                               std::int64_t, Types::coord2d, std::int64_t>;

struct definition_snapshot {
  std::string library, name;
  Types::algorithm_class algo_class;
  std::vector<std::string> arguments_names;
  std::vector<port_fields> ports;
  std::vector<Algorithm::reference_content> references;
  std::vector<Algorithm::dependence_content> dependences;
  Types::coord2d dimension;
  std::string description;
  std::vector<Types::code_generation_phase> code_phases;
  bool operator==(const definition_snapshot&) const = default;
};

struct group_snapshot {
  std::string name;
  std::vector<std::pair<Types::ref_path, Types::attachtype>> references;
  bool tmp = false;
  bool operator==(const group_snapshot&) const = default;
};

struct model_snapshot {
  std::string description;
  std::vector<Application::library> libraries;
  std::vector<definition_snapshot> algorithms;
  Application::main_strings main_algorithm;
  std::vector<Architecture::operator_definition_content_t> operators;
  std::vector<Architecture::medium_definition_content_t> media;
  std::vector<Architecture::architecture_content_t> architectures;
  Types::name_pair main_architecture;
  std::vector<group_snapshot> groups;
  std::vector<Application::constraint> constraints;
  std::vector<Application::absolute_constraint> absolute_constraints;
  std::vector<Application::relative_constraint> relative_constraints;
  bool operator==(const model_snapshot&) const = default;
};

// The names of the parts where two snapshots differ.
std::string differences(const model_snapshot& a, const model_snapshot& b) {
  std::string out;
  auto part = [&out](bool same, const char* name) {
    if (!same) out += std::string(out.empty() ? "" : ", ") + name;
  };
  part(a.description == b.description, "description");
  part(a.libraries == b.libraries, "libraries");
  part(a.algorithms.size() == b.algorithms.size(), "number of algorithm definitions");
  for (std::size_t i = 0; i < std::min(a.algorithms.size(), b.algorithms.size()); ++i) {
    const auto& x = a.algorithms[i];
    const auto& y = b.algorithms[i];
    const std::string n = "algorithm " + x.library + "/" + x.name + " ";
    part(x.library == y.library && x.name == y.name, (n + "name").c_str());
    part(x.algo_class == y.algo_class, (n + "class").c_str());
    part(x.arguments_names == y.arguments_names, (n + "parameters").c_str());
    part(x.ports == y.ports, (n + "ports").c_str());
    part(x.references == y.references, (n + "references").c_str());
    part(x.dependences == y.dependences, (n + "dependences").c_str());
    part(x.dimension == y.dimension, (n + "dimension").c_str());
    part(x.description == y.description, (n + "description").c_str());
    part(x.code_phases == y.code_phases, (n + "code phases").c_str());
  }
  part(a.main_algorithm == b.main_algorithm, "main algorithm");
  part(a.operators == b.operators, "operator definitions");
  part(a.media == b.media, "medium definitions");
  part(a.architectures == b.architectures, "architectures");
  part(a.main_architecture == b.main_architecture, "main architecture");
  part(a.groups == b.groups, "operation groups");
  part(a.constraints == b.constraints, "constraints");
  part(a.absolute_constraints == b.absolute_constraints, "absolute constraints");
  part(a.relative_constraints == b.relative_constraints, "relative constraints");
  return out;
}

// Saving writes the parts of the model that keep no meaningful order in an
// order of its own: the algorithm definitions each after those they call,
// the duration tables sorted, and no description as the empty one. The
// snapshot lists them so.
model_snapshot snapshot() {
  const auto& app = Application::current();
  model_snapshot m;
  m.description = app.description.value_or("");
  m.libraries = app.libraries;
  for (const auto& d : Application::get_algo_definitions()) {
    const auto c = Algorithm::get_def_content(d);
    definition_snapshot s{c.library,   c.name,        c.algo_class, c.arguments_names, {}, c.references,
                          c.dependences, c.dimension, c.description, c.code_phases};
    for (const auto& p : c.ports)
      s.ports.emplace_back(p->name, p->dir, p->type_name, p->dim, p->cls, p->order, p->position, p->period);
    m.algorithms.push_back(std::move(s));
  }
  std::sort(m.algorithms.begin(), m.algorithms.end(), [](const auto& a, const auto& b) {
    return std::tie(a.library, a.name) < std::tie(b.library, b.name);
  });
  m.main_algorithm = Application::algo_main_get_strings();
  for (const auto& d : app.operator_definitions) {
    m.operators.push_back(Architecture::operator_definition_content(*d));
    std::sort(m.operators.back().durations.begin(), m.operators.back().durations.end());
  }
  for (const auto& d : app.medium_definitions) {
    m.media.push_back(Architecture::medium_definition_content(*d));
    std::sort(m.media.back().durations.begin(), m.media.back().durations.end());
  }
  for (const auto& a : app.architectures) m.architectures.push_back(Architecture::architecture_content(*a));
  m.main_architecture = Application::get_main_archi();
  for (const auto& g : app.operation_groups) m.groups.push_back({g->name, g->references, g->tmp});
  m.constraints.assign(app.constraints.begin(), app.constraints.end());
  m.absolute_constraints.assign(app.absolute_constraints.begin(), app.absolute_constraints.end());
  m.relative_constraints.assign(app.relative_constraints.begin(), app.relative_constraints.end());
  return m;
}

// ---------------------------------------------------------------------------

class Write_test : public Cvn_fixture::Test {
 protected:
  void libraries(const std::vector<std::string>& directories) {
    Read::library_directories() = directories;
    Read::update_libraries();
  }
  // Loads the file into an emptied application. Semantic errors of the
  // file itself fail the test unless `tolerate` (the fixtures of the reader
  // have some on purpose); those of its libraries pass.
  void load(const std::string& file, bool tolerate = false) {
    Cvn_fixture::reset_application();
    try {
      Read::open_corvane_file(file);
    } catch (const Read::Sem_errors& e) {
      for (const auto& f : e.files())
        if (f.file == file && !tolerate)
          ADD_FAILURE() << file << ": semantic errors: " << Read::string_of_error_list(f.errors);
    }
  }
};

TEST_F(Write_test, EmptyApplication) {
  EXPECT_EQ(Write::application_string(),
            "corvane_version : \"7.0.8\"\n"
            "application description : \"\"\n"
            "\n# Libraries\n"
            "\n# Algorithms\n"
            "\n# Architectures\n"
            "\n# Main Algorithm / Main Architecture\n"
            "\n# Extra durations\n"
            "\n# Operation groups, previously called Software components\n"
            "\n# Constraints\n");
}

// Read, write, read, write: both texts are the same, and so are the models
// read from the original file and from its saved text.
TEST_F(Write_test, EveryExampleAndFixtureReadsBack) {
  const std::string out = scratch("write_round_trip");
  int files = 0;
  for (const auto& f : Cvn_fixture::every_application_file()) {
    SCOPED_TRACE(f.path);
    ++files;
    libraries(f.library_directories);
    load(f.path, true);
    const model_snapshot first = snapshot();
    const std::string text = Write::application_string();
    const std::string saved = out + "/saved.cvn";
    Write::application_save(saved);
    EXPECT_EQ(read_file(saved), text);

    load(saved);
    EXPECT_EQ(differences(snapshot(), first), "") << text;
    EXPECT_EQ(Write::application_string(), text);
  }
  EXPECT_GE(files, 8);
}

// One application with every form the writer knows, and its saved text,
// reviewed once by eye: the saved text is also what writing it again gives.
TEST_F(Write_test, GoldenText) {
  libraries({data("libs1")});
  const std::string golden = read_file(data("write/full_saved.cvn"));
  ASSERT_FALSE(golden.empty());
  for (const char* file : {"write/full.cvn", "write/full_saved.cvn"}) {
    SCOPED_TRACE(file);
    load(data(file));
    EXPECT_EQ(Write::application_string(), golden);
  }
}

TEST_F(Write_test, Printers) {
  using P = Types::code_generation_phase;
  EXPECT_EQ(Write::string_of_code_phases({P::Init, P::Trans, P::Loop, P::End}),
            "code_phases:  initseq transseq loopseq endseq;\n");
  // Left out, the code phases would read back as the single loop phase.
  EXPECT_EQ(Write::string_of_code_phases({}), "code_phases:  ;\n");
  EXPECT_EQ(Write::string_of_def_description("", "x"), "");
  EXPECT_EQ(Write::string_of_def_description("a\nb", "x"), "description : \"a\nb\"\n");
  EXPECT_EQ(Write::string_of_ref_description("", "x"), "");
  EXPECT_EQ(Write::string_of_ref_description("doc", "x"), " \"doc\"");
  const Symbolic::expression one = Symbolic::Float{1.0};
  const Symbolic::expression n = Symbolic::Var{"n"};
  EXPECT_EQ(Write::string_of_range(one, n), "[1..n] ");
  EXPECT_STREQ(Write::line_indent, " ");
}

// A repetition that an old file gives to a definition without input-output
// ports has no port pair: it is written as a plain factor, which reads
// back (the form "4:" with no pair would not).
TEST_F(Write_test, RepetitionWithoutPairsOfAnOldFile) {
  const std::string dir = scratch("write_old_repetition");
  write_file(dir + "/old.cvn",
             "corvane_version : \"6.1\"\n"
             "def algorithm f :\n ? int i;\n ! int o;\n"
             "def algorithm g :\nconditions: true;\nreferences:\n f [4] r;\ndependences:\n");
  load(dir + "/old.cvn");
  const auto r = Algorithm::get_rfc_content_from_id("", "g", "r");
  ASSERT_TRUE(r.repetition && std::holds_alternative<Types::Factor_with_iterations>(*r.repetition));
  const std::string text = Write::application_string();
  EXPECT_NE(text.find("\n f [4] r  0;\n"), std::string::npos) << text;
  Write::application_save(dir + "/new.cvn");
  load(dir + "/new.cvn");
  EXPECT_EQ(Write::application_string(), text);
}

// The file format has no escape for a double quote: a text holding one is
// refused, with a message that says where it is, and nothing is written.
TEST_F(Write_test, DoubleQuotesAreRefused) {
  struct row {
    std::function<void()> set;
    std::string where;
  };
  const std::string q = "say \"hi\"";
  const row rows[] = {
      {[&] { Application::set_appli_description(q); }, "the description of the application"},
      {[&] { Algorithm::definition_modify_description("", "leaf", q); },
       "the description of algorithm definition leaf"},
      {[&] { Algorithm::reference_modify_description("", "top", "l1", q); },
       "the description of reference l1 of algorithm definition top"},
      {[&] { Application::operatordef("", "dsp")->description = q; }, "the description of operator definition dsp"},
      {[&] { Application::mediadef("", "bus")->description = q; }, "the description of medium definition bus"},
      {[&] { Application::get_architecture("", "board")->description = q; }, "the description of architecture board"},
  };
  libraries({data("libs1")});
  const std::string dir = scratch("write_quotes");
  const std::string file = dir + "/app.cvn";
  for (const row& r : rows) {
    SCOPED_TRACE(r.where);
    load(data("write/full.cvn"));
    write_file(file, "old text");
    r.set();
    try {
      Write::application_save(file);
      ADD_FAILURE() << "saved";
    } catch (const Failure& e) {
      EXPECT_EQ(e.msg(), "Cannot save " + r.where +
                             ": it holds a double quote (\"), which an application file cannot store.");
    }
    EXPECT_EQ(read_file(file), "old text");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A save that fails names the file and leaves what was there as it was.
TEST_F(Write_test, FailedSaveKeepsTheOldFile) {
  Application::set_appli_description("new");
  const std::string dir = scratch("write_failures");

  // The directory is missing.
  const std::string missing = dir + "/missing/app.cvn";
  // A directory stands where the file should be: it cannot be replaced.
  const std::string occupied = dir + "/occupied.cvn";
  std::filesystem::create_directories(occupied);
  write_file(occupied + "/inside", "kept");
  // A full disk: the file is a link to a device that refuses every byte.
  const std::string full = dir + "/full.cvn";
  std::filesystem::create_symlink("/dev/full", full);

  for (const std::string& file : {missing, occupied, full}) {
    SCOPED_TRACE(file);
    try {
      Write::application_save(file);
      ADD_FAILURE() << "saved";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg().rfind(file + ": ", 0), 0u) << e.msg();
    }
  }
  EXPECT_EQ(read_file(occupied + "/inside"), "kept");

  // A directory that may not be written: its file keeps its old text, and
  // no temporary file is left. (Permissions do not hold for the superuser.)
  if (::geteuid() != 0) {
    const std::string locked = dir + "/locked";
    std::filesystem::create_directories(locked);
    const std::string file = locked + "/app.cvn";
    write_file(file, "old text");
    ::chmod(locked.c_str(), 0555);
    try {
      Write::application_save(file);
      ADD_FAILURE() << "saved";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg().rfind(file + ": ", 0), 0u) << e.msg();
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(read_file(file), "old text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), std::filesystem::directory_iterator()), 1);
  }

  // And a save that succeeds replaces the text.
  const std::string good = dir + "/good.cvn";
  write_file(good, "old text");
  Write::application_save(good);
  EXPECT_EQ(read_file(good), Write::application_string());
}

}  // namespace
