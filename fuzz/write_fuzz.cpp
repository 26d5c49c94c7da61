// The application writer against the reader: whatever the reader takes in,
// the writer writes a text that reads back.
//
// The input is an application file; when it holds a NUL byte, the text
// after the first one is a library, "fz.cvn", in the library directory,
// which also holds a library with an architecture. A library holding a
// saved adequation result is left out (see below). The input is read into
// an empty application; when the read completes (semantic errors allowed),
// the application is written, the text read again into an empty
// application and written again.
//
// When the input holds a saved adequation result, its text is written after
// the application and must read back into a result that writes the same
// text again.
//
// Checks, beyond the sanitizers: the writer either writes or refuses with a
// Failure (a text it cannot store); the written text reads back with no
// error of its own that the first read did not give, into the same model
// (compared field by field, not
// through the writer), and writing it again gives the same text. When the
// application read converts and flattens, the one read back flattens into
// the same graph (operations with their classes, port sizes and parameter
// values, and edges); when it does not, neither does the one read back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "fuzz/fuzz_scratch.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/conditions.hpp"
#include "graphs/env.hpp"
#include "graphs/operation.hpp"
#include "graphs/transform.hpp"
#include "tests/files/model_snapshot.hpp"

namespace {

using Fuzz_scratch::write_file;

// The parameter values of every operation of a result, by operation: the
// meaning a saved result must keep (texts, negative numbers, lists).
std::map<std::string, std::vector<Symbolic::expression>> argument_values(const Adequation_spec::adequation_graph& g) {
  std::map<std::string, std::vector<Symbolic::expression>> out;
  Adequation_spec::iteri_graph(
      [&](Adequation_spec::adeq_id id, const Adequationtypes::adeq_operation& op) {
        out[Adequationtypes::get_opn_full_display_name(g, id)].assign(op.t_opn_arguments_values.begin(),
                                                                      op.t_opn_arguments_values.end());
      },
      g);
  return out;
}

Fuzz_scratch::scratch& scratch_dir() {
  static Fuzz_scratch::scratch s(
      "write_fuzz",
      {{"fz.cvn", ""},
       {"arch.cvn",
        "def media link : sampp;\n int = 1;\ndef operator cpu : gate link l0;\n f = 2;\n"
        "def algorithm f :\n ? int i;\n ! int o;\n"
        "def architecture a : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n"}});
  return s;
}

// Reads the file into an emptied application: false when the read stops
// before the end. Semantic errors of the file itself are returned in
// `own_errors` (the lines of their messages, sorted, in `own_messages`),
// the adequation result it holds in `result`. `why` receives the error that
// stopped it, or the semantic errors.
bool load(const std::string& file, bool& own_errors, std::optional<Adequation_spec::adequation_graph>& result,
          std::string* why = nullptr, std::vector<std::string>* own_messages = nullptr) {
  Application::close();
  Version::old_file_format() = false;
  own_errors = false;
  result.reset();
  if (own_messages != nullptr) own_messages->clear();
  try {
    result = Read::open_corvane_file(file);
  } catch (const Read::Error& e) {
    if (why != nullptr) *why = e.render();
    return false;
  } catch (const Read::Sem_errors& e) {
    for (const auto& f : e.files()) {
      own_errors = own_errors || f.file == file;
      // By line: the refusals of one definition's items come as one message.
      if (f.file == file && own_messages != nullptr)
        for (const auto& m : f.errors)
          for (std::size_t at = 0; at <= m.message.size();) {
            std::size_t end = m.message.find('\n', at);
            if (end == std::string::npos) end = m.message.size();
            if (end > at) own_messages->push_back(m.message.substr(at, end - at));
            at = end + 1;
          }
      if (why != nullptr) *why += f.file + ":\n" + Read::string_of_error_list(f.errors);
    }
    if (e.result()) result = std::move(*e.result());
  }
  if (own_messages != nullptr) std::sort(own_messages->begin(), own_messages->end());
  return true;
}

// The flat graph of the current application, as sorted lines: each
// operation with its class, its ports and their sizes and the parameters of
// its instance, and each edge; or the failure of the conversion or the
// flattening.
std::string flat_description() {
  try {
    CodeManager::clear();
    UndoManager::get() = UndoManager::create();
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    const auto napp = Fromalgo::convert_application(Application::current(), coords);
    const auto main = Napp_v::get_entry_point(*napp);
    if (!main) return "(no main)";
    const Transform::flat_graph g = Transform::transform(*main);
    std::vector<std::string> lines;
    g.iter_vertex([&](const Transform::operation& o) {
      std::string l = Operation::get_name(o) + " " + std::to_string(static_cast<int>(Operation::get_class(o).kind));
      for (const auto& p : Operation::get_ports(o))
        l += " " + p->name + "[" + std::to_string(Operation::get_port_size(o, p)) + "]";
      const Env::env& e = Operation::get_env(o);
      if (!e.levels.empty())
        e.levels.front().params.iter([&](const std::string& name, const Symbolic::expression& v) {
          l += " " + name + "=" + Symbolic::string_of_expression(v);
        });
      lines.push_back(std::move(l));
    });
    g.iter_edges_e([&](const Transform::flat_edge& e) {
      std::string l = Operation::get_name(e.src) + "." + e.label.src->name + " -> " + Operation::get_name(e.dst) +
                      "." + e.label.dst->name + " " + std::to_string(e.label.cls);
      if (!e.label.cdt.is_empty()) l += " " + Conditions::to_string(e.label.cdt);
      lines.push_back(std::move(l));
    });
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  } catch (const Exception& e) {
    return "(refused) " + e.render();
  }
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    Definition::init();
    Algorithm::init();
    return true;
  }();
  (void)initialised;
  const auto& s = scratch_dir();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string app = s.place_input(input);
  // A saved adequation result inside the library is resolved against the
  // main architecture the including file has set when the include is read;
  // the writer puts includes first, before any architecture, so such a
  // library reads back only when it names its own main architecture. That
  // contrived case is left out of the round trip.
  const std::size_t nul = input.find('\0');
  if (nul != std::string::npos && input.find("schedules", nul) != std::string::npos) return 0;

  bool errors = false;
  std::optional<Adequation_spec::adequation_graph> result;
  std::vector<std::string> first_messages, messages;
  try {
    if (load(app, errors, result, nullptr, &first_messages)) {
      std::string text, result_text;
      try {
        text = Write::application_string();
        if (result) result_text = Write::string_of_adequation(*result);
      } catch (const Failure&) {
        Application::close();
        return 0;  // a text the format cannot store, refused
      }
      const Model_snapshot::model_snapshot model = Model_snapshot::snapshot();
      const auto values = result ? argument_values(*result) : decltype(argument_values(*result)){};
      const std::string flat = flat_description();
      write_file(s.dir + "/saved.cvn", text + (result ? "\n# Adequation result\n\n" + result_text : ""));
      const bool had_result = result.has_value();
      std::string why;
      if (!load(s.dir + "/saved.cvn", errors, result, &why, &messages))
        fail("the saved text does not read back:", why + "\n----\n" + text + result_text);
      // An item the model keeps though the reader refused part of it (a
      // repetition pair naming a missing port) is saved as it was given and
      // refused the same way again (refused items are not saved: their
      // errors do not come back); any other error is the writer's.
      if (errors && !std::includes(first_messages.begin(), first_messages.end(), messages.begin(), messages.end()))
        fail("the saved text reads back with semantic errors:", why + "\n----\n" + text);
      if (const std::string d = Model_snapshot::differences(Model_snapshot::snapshot(), model); !d.empty())
        fail("the saved text reads back into another model:", d + "\n----\n" + text);
      const std::string again = Write::application_string();
      if (again != text) fail("the saved text is written differently:", text + "\n----\n" + again);
      if (const std::string flat_again = flat_description(); flat_again != flat)
        fail("the saved text flattens differently:", flat + "\n----\n" + flat_again + "\n----\n" + text);
      if (had_result != result.has_value()) fail("the saved result does not read back:", result_text);
      if (result && argument_values(*result) != values)
        fail("the saved result reads back with other parameter values:", result_text);
      if (result) {
        const std::string result_again = Write::string_of_adequation(*result);
        if (result_again != result_text)
          fail("the saved result is written differently:", result_text + "\n----\n" + result_again);
      }
    }
  } catch (const Exception& e) {
    fail("unexpected failure:", e.render());
  }
  result.reset();
  Application::close();
  return 0;
}
