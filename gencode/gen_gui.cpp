// The generation driver and the synchronisation of the media.
#include "gencode/gen_gui.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "adequations/latency_adequation_multi.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode/gen_check.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_m4.hpp"
#include "gencode/gen_options.hpp"
#include "gencode/gen_out.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Gen_gui {

namespace AT = Adequationtypes;

namespace {

// The debug dumps of the graph (level 2) and of the models (level 1) are
// switched off in this system.
constexpr int debug_level = 0;

std::string internal_error(const char* function) {
  return Printf::sprintf("%s [%s.%s]", "Internal error", "Gen_gui", function);
}

const AT::Send* send_class(const AT::adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  return c ? std::get_if<AT::Send>(&c->comm) : nullptr;
}

const Types::operator_reference_ptr& operator_of(const Types::operator_class& r) {
  return AT::operator_of_operator_class(r);
}

bool same_operator(const Types::operator_reference_ptr& a, const Types::operator_reference_ptr& b) {
  return a->name == b->name;
}

// The conditions of a Sync that an operator runs for a send: the send's,
// each Constant's value taken from the Constant's copy on that operator (the
// adequation copies a Constant onto every operator that follows a transfer
// under it).
std::vector<AT::adeq_condition> sync_conditions(const adequation_graph& g, adeq_id send,
                                                const Types::operator_reference_ptr& c) {
  std::vector<AT::adeq_condition> out;
  for (AT::adeq_condition t : AT::get_opn_conditions(g, send)) {
    if (t.variable && Gen_adeq::is_constant(g, t.variable->opn)) {
      const AT::adeq_operation& constant = Adequation_spec::operation_get(g, t.variable->opn);
      for (const adeq_id k : AT::operations_on_operator(g, Types::Operator{c})) {
        const AT::adeq_operation& copy = Adequation_spec::operation_get(g, k);
        if (Gen_adeq::is_constant(g, k) && copy.t_opn_origin.path == constant.t_opn_origin.path &&
            copy.t_opn_copy_index == constant.t_opn_copy_index) {
          t.variable = AT::adeq_data{k, t.variable->port};
          break;
        }
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Ties the Sync to the operation that holds each condition value on its
// operator (the computation of the value, or the transfer that brought it
// there, the earliest), through a condition port, as the transfers under
// conditions are tied: the Sync reads the value there. A value held
// nowhere there is left to the check of the schedule, which refuses it.
void tie_sync_conditions(adequation_graph& g, adeq_id sync, const Types::operator_reference_ptr& c) {
  const AT::adeq_conditions conditions = AT::get_opn_conditions(g, sync);
  for (const AT::adeq_condition& t : conditions) {
    if (!t.variable || !t.value || Gen_adeq::is_constant(g, t.variable->opn)) continue;
    const AT::adeq_data v = *t.variable;
    std::optional<std::pair<adeq_id, Types::int_port_ptr>> holder;
    double end = 0.0;
    Adequation_spec::iteri_graph(
        [&](adeq_id k, const AT::adeq_operation& op) {
          std::optional<Types::int_port_ptr> port;
          if (k == v.opn && op.t_opn_operator && std::holds_alternative<Types::Operator>(*op.t_opn_operator) &&
              same_operator(operator_of(*op.t_opn_operator), c))
            port = v.port;
          if (Gen_adeq::is_comm_prod(g, k) && same_operator(AT::execution_operator_of_communication(g, k), c)) {
            const AT::adeq_data carried = Gen_adeq::get_data_comm(g, k);
            if (carried.opn == v.opn && carried.port->name == v.port->name)
              for (const Types::int_port_ptr& p : op.t_opn_ports)
                if (p->dir == Types::direction::Out && p->cls != Types::port_class::Precedence_Port) {
                  port = p;
                  break;
                }
          }
          if (!port) return;
          const std::optional<double> e = op.t_opn_eefs;
          if (!holder || (e && *e < end)) {
            holder = std::make_pair(k, *port);
            end = e.value_or(0.0);
          }
        },
        g);
    if (!holder) continue;
    const Types::int_port_ptr port =
        Port::create<std::int64_t>(AT::get_opn_name(g, v.opn) + "_" + v.port->name, Types::direction::In, "int", 1,
                                   Types::port_class::Condition_Synchro, -1, Types::No_coord{}, 0);
    AT::port_add(g, port, sync);
    AT::dependence_add(g, AT::new_dependence(holder->first, holder->second, sync, port,
                                             {0, Types::dependence_class::Strong_Precedence_Data},
                                             Adequation_spec::operation_get(g, holder->first).t_opn_conditions.get(),
                                             false));
  }
}

// The main architecture of the current application.
Types::architecture_ptr main_architecture() {
  const auto [lib, name] = Application::get_main_archi();
  return Application::get_architecture(lib, name);
}

void check_name(const char* what, const std::string& name) {
  if (is_m4_macro_name(name))
    throw Failure(Printf::sprintf(
        "Cannot generate the macro-executives: the %s name \"%s\" is a macro of m4, which would run it in the "
        "generated files. Rename it.",
        what, name));
  if (is_executive_macro_name(name))
    throw Failure(Printf::sprintf(
        "Cannot generate the macro-executives: the %s name \"%s\" is a macro of the executive, which the "
        "generated files call or define. Rename it.",
        what, name));
  if (!valid_name(name))
    throw Failure(Printf::sprintf(
        "Cannot generate the macro-executives: the %s name \"%s\" is not allowed in generated files (use letters, "
        "digits and underscores only).",
        what, name));
}

// A library is "" for the definitions of the application itself.
void check_library(const std::string& library) {
  if (!library.empty()) check_name("library", library);
}

void check_architecture(const Types::architecture& a) {
  for (const Types::operator_reference_ptr& r : a.operators) {
    check_name("operator", r->name);
    check_name("operator definition", r->definition->name);
    check_library(r->definition->library);
  }
  for (const Types::medium_reference_ptr& r : a.media) {
    check_name("medium", r->name);
    check_name("medium definition", r->definition->name);
    check_library(r->definition->library);
  }
  for (const Types::connection& c : a.connections) check_name("gate", c.gate.gate_name);
}

// A text value goes into the generated files between m4 quotes, which
// cannot carry a quote of its own.
void check_values(const adequation_graph& g, adeq_id id) {
  for (const std::string& v : Gen_adeq::get_args_val(g, id))
    if (Gen_m4::is_text_value(v) && v.find_first_of("`'") != std::string::npos)
      throw Failure(Printf::sprintf(
          "Cannot generate the macro-executives: the value %s of the reference %s holds a backquote or an "
          "apostrophe, which m4 takes for its quotes: no quoting in the generated files can carry it.",
          v, AT::get_opn_full_display_name(g, id)));
}

// The operations the flattening adds (explode, implode and the condition
// operations): their calls are macros of the executive.
bool added_by_flattening(const AT::Calcul& c) {
  return std::holds_alternative<Types::Internal>(c.algo_class) && c.library.empty() &&
         (c.name == "Explode" || c.name == "Implode" || c.name == "CondI" || c.name == "CondO");
}

// The names of the computations (their paths, definitions and ports), the
// data types of every operation and the values of the computations.
void check_graph(const adequation_graph& g) {
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation& op) {
        const auto* calcul = std::get_if<AT::Calcul>(&op.t_opn_class);
        if (calcul) {
          // The path of a flattened operation may start with an empty name
          // (the main definition's own place), which adds nothing to a text.
          for (const std::string& r : op.t_opn_path)
            if (!r.empty()) check_name("reference", r);
          if (!added_by_flattening(*calcul)) check_name("definition", calcul->name);
          check_library(calcul->library);
          check_values(g, id);
        }
        for (const Types::int_port_ptr& p : op.t_opn_ports) {
          if (calcul) check_name("port", p->name);
          check_name("data type", p->type_name);
        }
      },
      g);
}

// The words that the generation makes by joining names, and the names that
// stand bare beside them, with what each one stands for. In the generated
// files a word is one macro or one variable whatever made it: two things
// given one word would share it (two data in one buffer, a buffer that m4
// takes for a definition's code). Such a pair is refused, naming both.
//
// The words are of three kinds: the macros that the files call or define
// (the calls of the computations, and the macros of the user-code macro
// file: one per definition and its alias "<application>_<definition>"); the
// variables (buffers, the state of each memory, the copies in a shared
// memory, the semaphores); and the names written bare as arguments after
// the processor's declaration, where the application's macros are defined
// (operators, operator and medium definitions, gates, data types). Two
// macros or two variables of one word must be the same thing; a macro
// shares its word with nothing else. The macros go in first, then the
// variables, then the arguments are looked up.
class generated_words {
 public:
  enum class kind { macro, variable };

  // `identity` tells two things apart (what the word is made of), `what`
  // names the thing for the user.
  void add(kind k, const std::string& word, std::string identity, const std::function<std::string()>& what) {
    refuse_reserved(word, what);
    const auto at = words_.find(word);
    if (at == words_.end()) {
      words_.emplace(word, entry{k, std::move(identity), what});
      return;
    }
    if (at->second.k != k || at->second.identity != identity) conflict(at->second.what(), what(), word);
  }

  // A name written bare as an argument.
  void argument(const std::string& word, const std::function<std::string()>& what) const {
    const auto at = words_.find(word);
    if (at != words_.end() && at->second.k == kind::macro) conflict(at->second.what(), what(), word);
  }

  // The semaphores of a buffer are named "<buffer>_<number>_empty" and
  // "<buffer>_<number>_full", the number given when the semaphores are
  // made: a variable of that form over another buffer may take a
  // semaphore's name.
  void check_semaphores(const std::unordered_set<std::string>& buffers) const {
    for (const auto& [word, e] : words_) {
      if (e.k != kind::variable) continue;
      std::size_t end = word.size();
      for (const char* flag : {"_empty", "_full"}) {
        const std::string f(flag);
        if (word.size() > f.size() && word.compare(word.size() - f.size(), f.size(), f) == 0) end -= f.size();
      }
      if (end == word.size()) continue;
      std::size_t digits = end;
      while (digits > 0 && word[digits - 1] >= '0' && word[digits - 1] <= '9') --digits;
      if (digits == end || digits < 2 || word[digits - 1] != '_') continue;
      const std::string buffer = word.substr(0, digits - 1);
      if (!buffers.count(buffer)) continue;
      throw Failure(Printf::sprintf(
          "Cannot generate the macro-executives: %s is named %s, which is also the form of the name of a semaphore "
          "of %s in the generated files. Rename one of them.",
          e.what(), word, words_.at(buffer).what()));
    }
  }

 private:
  struct entry {
    kind k;
    std::string identity;
    std::function<std::string()> what;
  };

  static void refuse_reserved(const std::string& word, const std::function<std::string()>& what) {
    if (is_m4_macro_name(word) || is_executive_macro_name(word))
      throw Failure(Printf::sprintf(
          "Cannot generate the macro-executives: %s would be named %s in the generated files, which is the name "
          "of a macro of %s. Rename it.",
          what(), word, is_m4_macro_name(word) ? "m4" : "the executive"));
  }

  [[noreturn]] static void conflict(const std::string& first, const std::string& second, const std::string& word) {
    throw Failure(Printf::sprintf(
        "Cannot generate the macro-executives: %s and %s would both be named %s in the generated files. Rename "
        "one of them.",
        first, second, word));
  }

  std::unordered_map<std::string, entry> words_;
};

// An identity made of parts, each ended by "/": names hold no "/", so two
// lists of parts give two identities.
std::string parts(std::initializer_list<std::string> l) {
  std::string out;
  for (const std::string& x : l) out += x + "/";
  return out;
}

std::string qualified(const std::string& library, const std::string& name) {
  return library.empty() ? name : library + "/" + name;
}

// The words of the generation (see `generated_words`).
void check_generated_words(const std::string& app_name, const Types::architecture& a, const adequation_graph& g) {
  using kind = generated_words::kind;
  generated_words words;
  // Macros: the calls of the computations, the user-code macros and their
  // aliases.
  Adequation_spec::iteri_graph(
      [&](adeq_id, const AT::adeq_operation& op) {
        const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class);
        if (c == nullptr || added_by_flattening(*c)) return;
        words.add(kind::macro, c->library.empty() ? c->name : c->library + "_" + c->name,
                  parts({"definition", c->library, c->name}),
                  [c] { return "the definition " + qualified(c->library, c->name); });
      },
      g);
  for (const auto& d : Algorithm::get_user_algo_definitions_except_main()) {
    const std::string name = d->name;
    words.add(kind::macro, name, parts({"definition", "", name}), [name] { return "the definition " + name; });
    words.add(kind::macro, app_name + "_" + name, parts({"alias", name}), [name, app_name] {
      return "the macro " + app_name + "_" + name + " that names the definition " + name;
    });
  }
  // Variables: the buffer of each data, its copy in a shared memory, the
  // state of each memory, the semaphores of the threads.
  std::unordered_set<std::string> buffers;
  const auto place = [&g](adeq_id id) {
    std::string path;
    for (const std::string& r : Gen_adeq::get_path(g, id)) path += r + "/";
    return parts({path, Gen_adeq::get_suffix(g, id)});
  };
  const auto data_identity = [&place](const AT::adeq_data& d) { return place(d.opn) + d.port->name; };
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation& op) {
        if (std::holds_alternative<AT::Calcul>(op.t_opn_class)) {
          bool state = false;
          for (const Types::int_port_ptr& p : op.t_opn_ports) {
            if (p->dir == Types::direction::In) continue;
            const AT::adeq_data d{id, p};
            const std::string word = Gen_adeq::get_data_name(g, d);
            words.add(kind::variable, word, parts({"data", data_identity(d)}),
                      [&g, d] { return "the data " + AT::string_of_data(g, d); });
            buffers.insert(word);
            state = state || Gen_adeq::is_data_port(p, Types::direction::Out);
          }
          if (state && Gen_adeq::is_delay(g, id)) {
            const AT::adeq_data d{id, op.t_opn_ports.front()};
            words.add(kind::variable, Gen_adeq::get_alias_name(g, d), parts({"state", place(id)}),
                      [&g, id] { return "the state of the memory " + AT::get_opn_full_display_name(g, id); });
          }
        } else if (Gen_adeq::is_shared_prod(g, id)) {
          const AT::adeq_data d = Gen_adeq::get_data_comm(g, id);
          const std::string word = "_s" + Gen_adeq::get_data_name(g, d);
          words.add(kind::variable, word, parts({"shared", data_identity(d)}),
                    [&g, d] { return "the copy in a shared memory of the data " + AT::string_of_data(g, d); });
          buffers.insert(word);
        }
      },
      g);
  for (const Types::connection& c : a.connections) {
    const std::string gate = c.gate.gate_name;
    words.add(kind::variable, Gen_m4::string_thread_sem_name(gate), parts({"gate", gate}),
              [gate] { return "the semaphore of the thread of the gate " + gate; });
  }
  words.check_semaphores(buffers);
  // The names written bare after the processor's declaration.
  for (const Types::operator_reference_ptr& r : a.operators) {
    words.argument(r->name, [r] { return "the operator " + r->name; });
    words.argument(r->definition->name, [r] { return "the operator definition " + r->definition->name; });
  }
  for (const Types::medium_reference_ptr& r : a.media)
    words.argument(r->definition->name, [r] { return "the medium definition " + r->definition->name; });
  for (const Types::connection& c : a.connections) {
    const std::string gate = c.gate.gate_name;
    words.argument(gate, [gate] { return "the gate " + gate; });
  }
  Adequation_spec::iteri_graph(
      [&](adeq_id, const AT::adeq_operation& op) {
        for (const Types::int_port_ptr& p : op.t_opn_ports)
          if (p->cls != Types::port_class::Precedence_Port)
            words.argument(p->type_name, [p] { return "the data type " + p->type_name; });
      },
      g);
}

// On a broadcasting medium every operator follows every transfer: one that
// receives nothing of a transfer runs a Sync in its place, under the
// transfer's conditions. That operator must have the value of each
// condition: the adequation brings it there (and copies a Constant there).
// A schedule that gave it no copy all the same (one read from a file
// written otherwise) cannot be generated, and is refused with the names the
// user knows rather than with the failure of a missing data.
void check_syncs(const adequation_graph& g) {
  std::set<std::tuple<std::string, adeq_id, std::string>> held;  // (operator, operation, port)
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation& op) {
        if (Gen_adeq::is_compute(g, id) && op.t_opn_operator)
          if (const auto* o = std::get_if<Types::Operator>(&*op.t_opn_operator))
            for (const Types::int_port_ptr& p : op.t_opn_ports) held.emplace(o->ref->name, id, p->name);
        if (Gen_adeq::is_comm_prod(g, id)) {
          const AT::adeq_data d = Gen_adeq::get_data_comm(g, id);
          held.emplace(Gen_adeq::get_comm_operators(g, id)->name, d.opn, d.port->name);
        }
      },
      g);
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation&) {
        if (!Gen_adeq::is_broadcast(g, id)) return;
        const std::string& opr = Gen_adeq::get_comm_operators(g, id)->name;
        for (const Gen_adeq::cond& c : Gen_adeq::get_conds(g, id)) {
          if (Gen_adeq::is_constant(g, c.first.opn) || held.count({opr, c.first.opn, c.first.port->name})) continue;
          throw Failure(Printf::sprintf(
              "Cannot generate the macro-executives: a transfer on the broadcasting medium %s takes place only when "
              "%s is %d, and the operator %s, which follows every transfer of that medium, does not have that "
              "value. Place the operations so that %s receives it, or use a medium without broadcast.",
              AT::media_of_operator_class(*Adequation_spec::operation_get(g, id).t_opn_operator)->name,
              AT::string_of_data(g, c.first), c.second, opr, opr));
        }
      },
      g);
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and files

bool is_m4_macro_name(const std::string& name) {
  // The builtins of GNU m4, those of its platforms included.
  static const std::unordered_set<std::string> builtins{
      "__file__",   "__gnu__",    "__line__",  "__os2__",  "__program__", "__unix__", "__windows__", "builtin",
      "changecom",  "changequote", "changeword", "debugfile", "debugmode", "decr",     "define",      "defn",
      "divert",     "divnum",     "dnl",       "dumpdef",  "errprint",    "esyscmd",  "eval",        "format",
      "ifdef",      "ifelse",     "include",   "incr",     "index",       "indir",    "len",         "m4exit",
      "m4wrap",     "maketemp",   "mkstemp",   "os2",      "patsubst",    "popdef",   "pushdef",     "regexp",
      "shift",      "sinclude",   "substr",    "syscmd",   "sysval",      "traceoff", "traceon",     "translit",
      "undefine",   "undivert",   "unix",      "windows"};
  // With its option -P, m4 names every builtin with the prefix "m4_".
  return builtins.count(name) != 0 || name.rfind("m4_", 0) == 0;
}

bool is_executive_macro_name(const std::string& name) {
  static const std::unordered_set<std::string> macros{
      // The processor files.
      "processor_", "semaphores_", "alloc_", "alias_", "shared_", "semaphoresR_", "allocR_", "endshared_",
      "Chrono_alloc_", "Chrono_init_", "Chrono_start_", "Chrono_stop_", "Chrono_end_", "thread_", "endthread_",
      "loadFrom_", "loadDnto_", "saveFrom_", "saveUpto_", "main_", "spawn_thread_", "trans_", "endtrans_", "loop_",
      "endloop_", "wait_endthread_", "endmain_", "endprocessor_", "if_", "endif_", "operation_", "operation_init_",
      "operation_end_",
      // The operations the generation and the flattening add.
      "send_", "recv_", "write_", "read_", "send_synchro_", "recv_synchro_", "sync_", "wait_", "Explode",
      "Implode", "CondI", "CondO",
      // The architecture file.
      "architecture_", "connect_", "endarchitecture_",
      // The application macro files: what they read (the processor type
      // and the phase being expanded, and the phases' names) and define.
      "processorType_", "MGC", "INIT", "TRANS", "LOOP", "END", "dnldnl", "NOTRACEDEF", "NBITERATIONS"};
  if (macros.count(name) != 0) return true;
  // The semaphore calls: Suc<n>_, SucR<n>_, Pre<n>_ and PreR<n>_.
  for (const char* head : {"SucR", "PreR", "Suc", "Pre"}) {
    const std::string h(head);
    if (name.size() < h.size() + 2 || name.compare(0, h.size(), h) != 0 || name.back() != '_') continue;
    const std::string digits = name.substr(h.size(), name.size() - h.size() - 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

bool valid_name(const std::string& name) {
  return !name.empty() && !is_m4_macro_name(name) && !is_executive_macro_name(name) &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
         });
}

std::vector<std::string> generated_files(const std::string& app_file, bool with_m4x) {
  // The directory joined with a file name: "/" is not doubled for a file
  // at the root.
  const std::string dir = Gen_in::directory_of(app_file) == "/" ? "" : Gen_in::directory_of(app_file);
  const std::string base = Gen_in::base_name_of(app_file);
  const auto [lib, name] = Application::get_main_archi();
  std::vector<std::string> files;
  for (const Types::operator_class& r : Application::operators_list(lib, name))
    files.push_back(dir + "/" + operator_of(r)->name + ".m4");
  if (with_m4x) {
    files.push_back(dir + "/" + base + ".m4x");
    files.push_back(dir + "/" + base + "_cvc.m4x");
  }
  return files;
}

void check_generation(const std::string& app_file, const adequation_graph& graph) {
  const std::string base = Gen_in::base_name_of(app_file);
  check_name("application", base);
  const Types::architecture_ptr a = main_architecture();
  check_architecture(*a);
  for (const Types::operator_reference_ptr& r : a->operators)
    if (r->name == base)
      throw Failure(Printf::sprintf(
          "Cannot generate the macro-executives: the application \"%s\" has the name of one of its operators, and "
          "its architecture file %s.m4 would replace that operator's file. Rename the application or the operator.",
          base, base));
  check_graph(graph);
  // A schedule whose Delay values no executive keeps: the adequation makes
  // none, a result saved by an earlier version may be one.
  if (const std::optional<std::string> why = Latency_adequation_multi::delay_values_not_kept(graph))
    throw Failure("Cannot generate the macro-executives: in this schedule " + *why +
                  ", and no executive can keep it (a schedule made by an earlier version). Launch the adequation "
                  "again.");
  // The application macro files, found beside the processor files, would
  // hide a macro library of the same name from m4.
  const auto shadows = [&base](const std::string& library_file) {
    for (const char* suffix : {".m4x", "_cvc.m4x"})
      if (base + suffix == library_file)
        throw Failure(Printf::sprintf(
            "Cannot generate the macro-executives: the application \"%s\" would write the file %s, which m4 would "
            "read in place of the macro library %s. Rename the application.",
            base, library_file, library_file));
  };
  shadows("corvane.m4x");
  // The macro files of the libraries that the processor files include: the
  // library's own and one per operator and medium definition of it, used by
  // the architecture or not.
  for (const Application::library& l : Application::current().libraries) {
    bool included = false;
    for (const Types::operator_reference_ptr& r : a->operators)
      included = included || Application::get_library_name(l) == r->definition->library;
    if (!included) continue;
    for (const std::string& f : l.macros) {
      const std::string suffix = ".m4x";
      const bool m4x = f.size() > suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0;
      check_name("library macro file", m4x ? f.substr(0, f.size() - suffix.size()) : f);
      shadows(f);
    }
  }
  // The definitions that the application macro files define.
  for (const auto& d : Algorithm::get_user_algo_definitions_except_main()) check_name("definition", d->name);
  check_generated_words(base, *a, graph);
}

// ---------------------------------------------------------------------------
// The generation

void launch_gencode(const std::string& app_file, const adequation_graph& graph, bool chronos, bool check_seq,
                    bool opn_macro) {
  check_generation(app_file, graph);
  adequation_graph g = Adequation_spec::copy_graph(graph);
  Adequation_spec::clean_operations_and_dependences(g);
  const auto [lib, name] = Application::get_main_archi();
  synchronize_graph(g, lib, name);
  check_syncs(g);
  const Types::architecture_ptr architecture = Application::get_architecture(lib, name);
  const Gen_archi::archi archi = Gen_archi::create_archi(*architecture);
  const Gen_in::gencode_in gcin = Gen_in::create_gencode_in(app_file, Application::current().libraries, archi, g);
  const Gen_out::gencode_out gcout =
      Gen_out::create_gencode_out(archi, gcin,
                                  {{Gen_options::option_kind::Chronos, chronos},
                                   {Gen_options::option_kind::Opn_macro, opn_macro},
                                   {Gen_options::option_kind::Optim_seq, true},
                                   {Gen_options::option_kind::Check_seq, check_seq}});
  // Every macro-executive name is checked before the first file is
  // written: a refused one leaves the old files as they were.
  Gen_m4::check_files(archi, gcout);
  Gen_m4::gen_processors(archi, gcout);
  Gen_m4::gen_architecture(archi, gcout);
  if (check_seq) Gen_check::check_gcout(archi, gcout);
  static_assert(debug_level == 0, "the debug dumps are not written by this system");
}

// ---------------------------------------------------------------------------
// Synchronisation

namespace {

// The operations of a medium in rank order, with the place of each and
// their ranks.
struct medium_order {
  std::vector<adeq_id> ops;
  std::unordered_map<adeq_id, std::size_t> at;
  std::vector<std::int64_t> ranks;
};

medium_order order_of(const adequation_graph& g, const Types::operator_class& medium) {
  medium_order m;
  m.ops = AT::sort_by_rank(g, AT::operations_on_operator(g, medium));
  m.ranks.reserve(m.ops.size());
  for (std::size_t i = 0; i < m.ops.size(); ++i) {
    m.at.emplace(m.ops[i], i);
    m.ranks.push_back(AT::get_opn_rank(g, m.ops[i]));
  }
  return m;
}

// The places of the receives of a send on the medium, sorted, each once.
std::vector<std::size_t> receives_of(const adequation_graph& g, const medium_order& m, const AT::adeq_operation& send) {
  std::vector<std::size_t> out;
  for (const AT::adeq_dependence& d : send.t_opn_succ_dependences)
    if (const auto it = m.at.find(d.destination);
        it != m.at.end() && AT::is_receive_communication(Adequation_spec::operation_get(g, d.destination)))
      out.push_back(it->second);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

void keep_exclusive_transfers_apart(adequation_graph& g, const Types::operator_class& medium) {
  // One pass over the medium in rank order: a send is followed at once by
  // the receives it pulls up, each pulled receive is skipped where it
  // stood. The scan from a send to its last receive crosses only the
  // transfers that overlap it in time.
  const medium_order m = order_of(g, medium);
  const std::vector<adeq_id>& ops = m.ops;
  const std::vector<std::int64_t>& ranks = m.ranks;
  std::vector<bool> pulled(ops.size(), false);
  std::vector<adeq_id> order;
  order.reserve(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (pulled[i]) continue;
    order.push_back(ops[i]);
    const AT::adeq_operation& send = Adequation_spec::operation_get(g, ops[i]);
    if (!AT::is_send_communication(send)) continue;
    // Its receives on the medium ranked after it (one ranked before it ends
    // the transfer of the iteration before).
    std::vector<std::size_t> receives = receives_of(g, m, send);
    std::erase_if(receives, [i](std::size_t k) { return k <= i; });
    // Up to the first operation that can happen with the transfer.
    std::size_t reached = 0;
    for (std::size_t k = i + 1; k < ops.size() && reached < receives.size(); ++k) {
      if (k == receives[reached]) {
        ++reached;
        continue;
      }
      if (pulled[k]) continue;
      if (!AT::exclusion_condition(AT::get_opn_conditions(g, ops[k]), send.t_opn_conditions)) break;
    }
    for (std::size_t j = 0; j < reached; ++j) {
      pulled[receives[j]] = true;
      order.push_back(ops[receives[j]]);
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] != ops[i]) AT::set_opn_rank(g, order[i], ranks[i]);
}

void rank_transfers_at_their_end(adequation_graph& g, const Types::operator_class& medium) {
  const medium_order m = order_of(g, medium);
  const std::vector<adeq_id>& ops = m.ops;
  const std::vector<std::int64_t>& ranks = m.ranks;
  const auto in_trans = [&](adeq_id id) { return Gen_adeq::in_transient_phase(g, id); };
  // The sends that move, by the place they go to: before the operations of
  // the rank of their first receive.
  std::vector<std::vector<adeq_id>> before(ops.size());
  std::vector<bool> moved(ops.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const AT::adeq_operation& send = Adequation_spec::operation_get(g, ops[i]);
    if (!AT::is_send_communication(send) || !in_trans(ops[i])) continue;
    const std::vector<std::size_t> receives = receives_of(g, m, send);
    if (receives.empty() || receives.back() > i ||
        std::any_of(receives.begin(), receives.end(), [&](std::size_t k) { return in_trans(ops[k]); }))
      continue;
    std::size_t k = receives.front();
    while (k > 0 && ranks[k - 1] == ranks[k]) --k;
    before[k].push_back(ops[i]);
    moved[i] = any = true;
  }
  if (!any) return;
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    for (const adeq_id send : before[i]) {
      AT::set_opn_rank(g, send, ranks[i] + offset++);
      AT::make_appear_in_permanent_phase(g, send);
    }
    if (!moved[i] && offset != 0) AT::set_opn_rank(g, ops[i], ranks[i] + offset);
  }
}

adequation_graph& synchronize_graph(adequation_graph& g, const std::string& lib, const std::string& name) {
  std::vector<Types::operator_reference_ptr> oprs;
  for (const Types::operator_class& r : Application::operators_list(lib, name)) oprs.push_back(operator_of(r));
  for (const Types::operator_class& medium : Application::media_list(lib, name)) {
    rank_transfers_at_their_end(g, medium);
    const auto [bus, broadcast] = Architecture::bustype(AT::media_of_operator_class(medium));
    if (bus == Types::bustype::SamMP && !broadcast) keep_exclusive_transfers_apart(g, medium);
    std::vector<adeq_id> sends, receives;
    for (const adeq_id id : AT::operations_on_operator(g, medium)) {
      const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
      if (AT::is_send_communication(op)) sends.push_back(id);
      if (AT::is_receive_communication(op)) receives.push_back(id);
    }
    sends = AT::sort_by_rank(g, std::move(sends));
    receives = AT::sort_by_rank(g, std::move(receives));
    if (!sends.empty() && bus == Types::bustype::SamMP) {
      if (broadcast)
        synchronize_sammp_broadcast(g, sends);
      else
        synchronize_sammp_nobroadcast(g, send_recv_list(g, sends, std::move(receives)));
    }
    for (const Types::operator_reference_ptr& o : oprs)
      AT::synchronize_precedence(
          g, AT::sort_by_rank(g, AT::operations_on_medium_for_operator(g, Types::Operator{o}, medium)));
  }
  return g;
}

bool is_receive_on_operator(const adequation_graph& g, adeq_id receive, adeq_id send) {
  const auto* c = std::get_if<AT::Communication>(&Adequation_spec::operation_get(g, receive).t_opn_class);
  const auto* r = c ? std::get_if<AT::Receive>(&c->comm) : nullptr;
  return r && same_operator(r->sender, AT::execution_operator_of_communication(g, send));
}

std::vector<std::pair<adeq_id, adeq_id>> send_recv_list(const adequation_graph& g, const std::vector<adeq_id>& sends,
                                                        std::vector<adeq_id> receives) {
  // Each send takes the receive it feeds, and failing that the first one in
  // the list from its operator: in a schedule that runs past the
  // hyper-period, a receive that ends a transfer of one iteration can come
  // before its send in the medium's repeated order. The receives of each
  // sending operator are queued in list order, so that the pairing is linear.
  const auto sender_name = [&](adeq_id r) -> std::optional<std::string> {
    const auto* c = std::get_if<AT::Communication>(&Adequation_spec::operation_get(g, r).t_opn_class);
    const auto* k = c ? std::get_if<AT::Receive>(&c->comm) : nullptr;
    if (k == nullptr) return std::nullopt;
    return k->sender->name;
  };
  std::vector<bool> taken(receives.size(), false);
  std::unordered_multimap<adeq_id, std::size_t> at;
  std::unordered_map<std::string, std::pair<std::vector<std::size_t>, std::size_t>> queues;  // indexes, next
  for (std::size_t i = 0; i < receives.size(); ++i) {
    at.emplace(receives[i], i);
    if (const std::optional<std::string> from = sender_name(receives[i])) queues[*from].first.push_back(i);
  }
  std::vector<std::pair<adeq_id, adeq_id>> pairs;
  for (const adeq_id s : sends) {
    std::optional<std::size_t> chosen;
    for (const adeq_id r : AT::successors(g, s)) {
      const auto [from, to] = at.equal_range(r);
      for (auto it = from; it != to && !chosen; ++it)
        if (!taken[it->second] && is_receive_on_operator(g, r, s)) chosen = it->second;
      if (chosen) break;
    }
    if (!chosen) {
      const auto q = queues.find(AT::execution_operator_of_communication(g, s)->name);
      if (q != queues.end()) {
        auto& [indexes, next] = q->second;
        while (next < indexes.size() && taken[indexes[next]]) ++next;
        if (next < indexes.size()) chosen = indexes[next];
      }
    }
    if (!chosen) throw Not_found();
    taken[*chosen] = true;
    pairs.emplace_back(s, receives[*chosen]);
  }
  if (std::find(taken.begin(), taken.end(), false) != taken.end())
    throw Failure(Printf::sprintf("%s [%s.%s] (%s)", "Internal error", "Gen_gui", "send_recv_list",
                                  "Not the same number of send and receive"));
  return pairs;
}

void synchronize_sammp_nobroadcast(adequation_graph& g, const std::vector<std::pair<adeq_id, adeq_id>>& pairs) {
  if (pairs.empty()) return;
  // The turns to pass, in order: after pair i to the next sender, and at the
  // end from the last sender back to the first one (no next send). In a
  // schedule that runs past the hyper-period, the sends that start in the
  // first one run once before the loop, in rank order: the first of them
  // holds the turn then, each passes it to the next one's sender and the
  // last to the loop's first sender. Those turns are of the transient
  // sequence alone, and the loop's of the loop alone.
  struct turn {
    std::size_t pair;
    Types::operator_reference_ptr from, to;
    std::optional<adeq_id> next;
    bool transient = false;
  };
  const auto sender = [&](std::size_t i) { return AT::execution_operator_of_communication(g, pairs[i].first); };
  const auto receiver = [&](std::size_t i) { return AT::execution_operator_of_communication(g, pairs[i].second); };
  const auto in_trans = [&](adeq_id id) { return Gen_adeq::in_transient_phase(g, id); };
  // The next sender waits for the receive of pair i, which passes it the
  // turn, when that receive always happens: under a condition, the next
  // sender would go on without a turn in the iterations where it is false.
  // A receive before its send in the medium's order is of the iteration
  // before: it passes no turn.
  const auto received_by_next = [&](std::size_t i, adeq_id next) {
    const auto& received = AT::get_opn_conditions(g, pairs[i].second);
    return same_operator(receiver(i), AT::execution_operator_of_communication(g, next)) &&
           AT::get_opn_rank(g, pairs[i].second) >= AT::get_opn_rank(g, pairs[i].first) &&
           Adequation_spec::condition_list_equal(received, AT::get_opn_conditions(g, next)) &&
           std::all_of(received.begin(), received.end(),
                       [](const Adequation_spec::adeq_condition& c) { return !c.variable && !c.value; });
  };
  const std::size_t n = pairs.size();
  std::vector<turn> turns;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Types::operator_reference_ptr s = sender(i), next = sender(i + 1);
    if (same_operator(s, next) || received_by_next(i, pairs[i + 1].first)) continue;
    turns.push_back({i, s, next, pairs[i + 1].first});
  }
  if (const Types::operator_reference_ptr last = sender(n - 1), first = sender(0); !same_operator(last, first))
    turns.push_back({n - 1, last, first, std::nullopt});
  std::vector<std::size_t> transient;
  for (std::size_t i = 0; i < n; ++i)
    if (in_trans(pairs[i].first)) transient.push_back(i);
  for (std::size_t j = 0; j < transient.size(); ++j) {
    // The receive passes the turn only when it is of the transient
    // sequence too.
    const std::size_t i = transient[j];
    const bool last = j + 1 == transient.size();
    const adeq_id next = last ? pairs.front().first : pairs[transient[j + 1]].first;
    const Types::operator_reference_ptr s = sender(i), to = AT::execution_operator_of_communication(g, next);
    if (same_operator(s, to) || (in_trans(pairs[i].second) && received_by_next(i, next))) continue;
    turns.push_back({i, s, to, last ? std::nullopt : std::optional<adeq_id>(next), true});
  }
  if (turns.empty()) return;

  // Each turn is a Send_Synchro right after the send, then a Receive_Synchro
  // fed by it. Made one after the other, every one of them moves the later
  // operations of the medium, which is quadratic when the senders
  // alternate. The Send_Synchros are made first, in one batch, then the
  // Receive_Synchros, every rank of the medium being set once. This gives
  // the same ranks, as placing a Receive_Synchro and a later Send_Synchro
  // commute, unless the Receive_Synchro goes right after its receive (the
  // next send is not after the receive) and the later send has the rank of
  // that receive. Such ranks, which a schedule does not give, and pairs
  // spread over several media are handled one turn at a time.
  const auto rank = [&](adeq_id id) { return AT::get_opn_rank(g, id); };
  const Types::operator_class medium = AT::operator_of_operation(g, pairs.front().first);
  bool batch = true;
  for (const auto& [send, receive] : pairs)
    if (!Architecture::operator_equal(AT::operator_of_operation(g, send), medium) ||
        !Architecture::operator_equal(AT::operator_of_operation(g, receive), medium))
      batch = false;
  std::unordered_map<std::int64_t, std::size_t> last_turn_at;  // send rank -> the last turn after such a send
  for (std::size_t k = 0; k < turns.size(); ++k) last_turn_at[rank(pairs[turns[k].pair].first)] = k;
  for (std::size_t k = 0; k < turns.size() && batch; ++k) {
    if (!turns[k].next) continue;
    const std::int64_t received = rank(pairs[turns[k].pair].second);
    const auto later = last_turn_at.find(received);
    if (rank(*turns[k].next) <= received && later != last_turn_at.end() && later->second > k) batch = false;
  }
  // The sequence each synchronisation runs in, once made (its Send_Synchro
  // and Receive_Synchro by turn). The turn that the last transient sender
  // passes to the loop's first sender is waited for after every operation
  // of the medium in that sender's transient sequence: it goes after every
  // operation of the medium, in no other sequence.
  const auto set_phases = [&](const std::vector<std::pair<adeq_id, adeq_id>>& made) {
    if (transient.empty()) return;
    for (std::size_t k = 0; k < turns.size(); ++k) {
      for (const adeq_id id : {made[k].first, made[k].second}) {
        if (turns[k].transient) {
          AT::set_opn_code_phases(g, id, {Types::code_generation_phase::Trans});
          AT::make_appear_in_transient_phase(g, id);
        } else {
          AT::make_appear_in_permanent_phase(g, id);
        }
      }
      if (turns[k].transient && !turns[k].next) {
        std::int64_t last = 0;
        for (const adeq_id id : AT::operations_on_operator(g, AT::operator_of_operation(g, made[k].second)))
          last = std::max(last, rank(id));
        AT::set_opn_rank(g, made[k].second, last + 1);
      }
    }
  };
  std::vector<std::pair<adeq_id, adeq_id>> made(turns.size());
  if (!batch) {
    for (std::size_t k = 0; k < turns.size(); ++k) {
      const turn& t = turns[k];
      const AT::adeq_data ss = AT::send_synchro(g, pairs[t.pair].first, t.from, t.to);
      made[k] = {ss.opn, Adequation_spec::get_next_id(g)};
      AT::recv_synchro(g, ss.opn, ss.port, pairs[t.pair].second, t.next, t.from, t.to);
    }
    set_phases(made);
    return;
  }
  std::vector<AT::synchro_request> requests;
  requests.reserve(turns.size());
  for (const turn& t : turns) requests.push_back({pairs[t.pair].first, t.from, t.to});
  const std::vector<AT::adeq_data> sends = AT::send_synchros(g, requests);

  // The operations of the medium in rank order, equal ranks forming one
  // group. A Receive_Synchro with a next send goes at the larger of the
  // receive's rank + 1 and the next send's rank, moving the later ranks up:
  // right before the next send's group (after the Receive_Synchros put
  // there before it), or right after the receive's group (before those put
  // there before it). Every operation then moves up by the Receive_Synchros
  // before it, and those of a place follow each other.
  std::vector<std::pair<std::int64_t, adeq_id>> ops;
  for (const adeq_id id : AT::operations_on_operator(g, medium)) ops.emplace_back(rank(id), id);
  std::sort(ops.begin(), ops.end());
  std::vector<std::size_t> group_start;  // index in ops of each group's first operation
  std::unordered_map<adeq_id, std::size_t> group_of;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (i == 0 || ops[i].first != ops[i - 1].first) group_start.push_back(i);
    group_of[ops[i].second] = group_start.size() - 1;
  }
  std::vector<std::vector<std::size_t>> before(group_start.size()), after(group_start.size());  // turns, in order made
  for (std::size_t k = 0; k < turns.size(); ++k) {
    if (!turns[k].next) continue;
    const adeq_id received = pairs[turns[k].pair].second;
    if (rank(*turns[k].next) >= rank(received) + 1)
      before[group_of.at(*turns[k].next)].push_back(k);
    else
      after[group_of.at(received)].push_back(k);
  }
  std::vector<std::int64_t> receive_rank(turns.size(), 0);
  std::int64_t moved = 0;
  for (std::size_t gi = 0; gi < group_start.size(); ++gi) {
    const std::int64_t old_rank = ops[group_start[gi]].first;
    const std::int64_t new_rank = old_rank + moved + static_cast<std::int64_t>(before[gi].size());
    for (std::size_t j = 0; j < before[gi].size(); ++j)
      receive_rank[before[gi][j]] = new_rank - static_cast<std::int64_t>(before[gi].size() - j);
    const std::size_t end = gi + 1 < group_start.size() ? group_start[gi + 1] : ops.size();
    if (new_rank != old_rank)
      for (std::size_t i = group_start[gi]; i < end; ++i) AT::set_opn_rank(g, ops[i].second, new_rank);
    // The last one made is the nearest to the group.
    const std::size_t n_after = after[gi].size();
    for (std::size_t j = 0; j < n_after; ++j)
      receive_rank[after[gi][j]] = new_rank + static_cast<std::int64_t>(n_after - j);
    moved += static_cast<std::int64_t>(before[gi].size() + n_after);
  }
  // Made in turn order; the closing one, last, at its Send_Synchro's rank +
  // 2 without moving any rank.
  for (std::size_t k = 0; k < turns.size(); ++k) {
    const adeq_id id = Adequation_spec::get_next_id(g);
    made[k] = {sends[k].opn, id};
    AT::recv_synchro(g, sends[k].opn, sends[k].port, pairs[turns[k].pair].second, std::nullopt, turns[k].from,
                     turns[k].to);
    if (turns[k].next) AT::set_opn_rank(g, id, receive_rank[k]);
  }
  set_phases(made);
}

void synchronize_sammp_broadcast(adequation_graph& g, const std::vector<adeq_id>& sends) {
  // Each Sync goes right after its send, which moves the later operations
  // of the medium up by one. Moving them at each Sync costs the length of
  // the medium's schedule per Sync; the Syncs are added first and every
  // rank is then set once, to the rank those moves give.
  if (sends.empty()) return;
  const Types::operator_class medium = AT::operator_of_operation(g, sends.front());
  std::vector<std::pair<adeq_id, std::int64_t>> before;  // (operation, rank) on the medium
  for (const adeq_id id : AT::operations_on_operator(g, medium)) before.emplace_back(id, AT::get_opn_rank(g, id));
  std::vector<std::pair<std::int64_t, std::vector<adeq_id>>> added;  // per send: its rank, its Syncs in order
  for (const adeq_id send : sends) {
    const AT::adeq_operation& op = Adequation_spec::operation_get(g, send);
    const AT::Send* s = send_class(op);
    if (!s) throw Failure(internal_error("synchronize_sammp_broadcast"));
    const AT::Send cls = *s;
    const Types::operator_reference_ptr x = AT::execution_operator_of_communication(g, send);
    AT::set_opn_path(
        g, send,
        Adequation_spec::unique_path(g, AT::adeq_path(std::vector<std::string>{
                                            AT::name_of_comclass(g, AT::communication_class{cls})})));
    std::vector<Types::operator_reference_ptr> candidates;
    for (const Types::link& l : AT::media_of_operator_class(AT::operator_of_operation(g, send))->links) {
      const Types::operator_reference_ptr& o = operator_of(l.second.resource);
      if (!same_operator(o, x)) candidates.push_back(o);
    }
    const bool precedence = cls.data.port->cls == Types::port_class::Precedence_Port;
    std::optional<Types::int_port_ptr> port;
    for (const Types::int_port_ptr& p : AT::get_opn_ports(g, send))
      if (p->dir != Types::direction::In && (p->cls == Types::port_class::Precedence_Port) == precedence) {
        port = p;
        break;
      }
    if (!port) throw Failure(internal_error("synchronize_sammp_broadcast"));
    std::vector<Types::operator_reference_ptr> receivers;
    for (const AT::adeq_dependence& d : AT::get_opn_succ_dependences(g, send))
      if (AT::is_receive_communication(Adequation_spec::operation_get(g, d.destination)))
        receivers.push_back(AT::execution_operator_of_communication(g, d.destination));
    // The graph's Sync record names one receiving operator: the send's
    // first one.
    if (cls.receivers.empty()) throw Failure(internal_error("synchronize_sammp_broadcast"));
    std::vector<adeq_id> syncs;
    for (const Types::operator_reference_ptr& c : candidates) {
      if (std::any_of(receivers.begin(), receivers.end(), [&](const auto& r) { return same_operator(r, c); }))
        continue;
      // A Sync of the send's data, fed by its port P under its conditions.
      const Types::int_port_ptr in = AT::synchro_in_port();
      const adeq_id y = AT::add_synchronization_operation(
          g, send, AT::Sync{AT::data_of_communication(g, send), cls.sender, cls.receivers.front(), c}, in,
          sync_conditions(g, send, c), AT::get_opn_rank(g, send) + 1, 0.0);
      AT::dependence_add(g, AT::new_dependence(send, *port, y, in,
                                               {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                                               AT::get_opn_conditions(g, send), false));
      tie_sync_conditions(g, y, c);
      syncs.push_back(y);
    }
    added.emplace_back(AT::get_opn_rank(g, send), std::move(syncs));
  }
  // The ranks the moves give. An operation of rank r moves up by the Syncs
  // of every send of smaller rank. The Syncs of a send of rank r start at r
  // + 1 plus those moves, the last added first; those of a later send of the
  // same rank move them up again.
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;  // (send rank, Syncs), sorted by rank
  for (const auto& [rank, syncs] : added) moves.emplace_back(rank, static_cast<std::int64_t>(syncs.size()));
  std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::int64_t> total(moves.size() + 1, 0);
  for (std::size_t i = 0; i < moves.size(); ++i) total[i + 1] = total[i] + moves[i].second;
  const auto moved_below = [&](std::int64_t rank) {  // the Syncs of the sends of smaller rank
    const auto it = std::lower_bound(moves.begin(), moves.end(), rank,
                                     [](const auto& m, std::int64_t r) { return m.first < r; });
    return total[static_cast<std::size_t>(it - moves.begin())];
  };
  for (const auto& [id, rank] : before)
    if (const std::int64_t up = moved_below(rank); up != 0) AT::set_opn_rank(g, id, rank + up);
  std::unordered_map<std::int64_t, std::int64_t> later_same_rank;  // Syncs of the sends after, by rank
  for (std::size_t j = added.size(); j-- > 0;) {
    const auto& [rank, syncs] = added[j];
    const std::int64_t first = rank + moved_below(rank) + 1 + later_same_rank[rank];
    const std::int64_t n = static_cast<std::int64_t>(syncs.size());
    for (std::int64_t m = 0; m < n; ++m) AT::set_opn_rank(g, syncs[static_cast<std::size_t>(m)], first + n - 1 - m);
    later_same_rank[rank] += n;
  }
}

}  // namespace Gen_gui
