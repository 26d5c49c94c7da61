// The editing commands of a classic algorithm window: the entry dialogs
// that create and modify references, own ports and dependences and rename
// the definition, with the analysers of their texts; conditions and their
// buttons; descriptions; the main definition and its parameters; copy and
// paste through the main window's copy buffer.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_ctk {

using Graph_ctk::canvas_graph;
using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;
using Types::direction;

namespace {

// The help of the key from the lexicon, else the built-in text.
std::string help_text(const char* key, const std::string& builtin) {
  return I18n::ptransl(key).value_or(builtin);
}

const char* const reference_help =
    "syntax: reference_name <parameters_values> [repetition_factor].\n '<parameters_values>' and "
    "'[repetition_factor]' are optional\n example: opn <{1,2};1> [3]";
const char* const port_add_help =
    "syntax: port_direction data_type[port_size] prt_name\n '[port_size]' is optional\n example: To add an integer "
    "input port: ? int i\nTo add an array of real output ports: ! float[2] o\nTo add an integer input/output port: "
    "& int io\n To parametrize a port size: ! float[N] o or ! float[|List|] o\nYou may add several ports: ? int i1 ? "
    "int i2 ! int o";
const char* const port_modify_help =
    "syntax: port_direction data_type[port_size] prt_name\n '[port_size]' is optional\n example: To add an integer "
    "input port: ? int i\nTo add an array of real output ports: ! float[2] o\nTo add an integer input/output port: "
    "& int io\nTo parametrize a port size: ! float[N] o or ! float[|List|] o\nYou may add several ports: ? int i1 ? "
    "int i2 ! int o";
const char* const dependence_help =
    "syntax: [src_operation.]output_port -> [dest_operation.]input_port\n example: To add a dependence between "
    "op_add.o and op_sub.a :\n op_add.o -> op_sub.a\n and to add a dependence between port i1 and op_sub.a:\n i1 -> "
    "op_sub.a\n Did you know? You can also create dependences by drag'n pop with middle button!";

// Counting from 0, a match holds the name in group 0, the whole "<...>" in 1, its inside in 2, the
// whole "[...]" in 3 and its digits in 4. The text "opn <{1,2};1> [3]" gives "opn", "<{1,2};1>",
// "{1,2};1", "[3]" and "3". The analyser reads groups 0, 2 and 4 by index, so a group added here
// shifts what it reads.
const char* const reference_pattern =
    "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*\\(<\\([^>]+\\)>\\)?[ \n]*\\(\\[\\([0-9]+\\)\\]\\)?";
// Groups from 0: direction symbol, type, "[size]" with its brackets, the size alone, port name. "!
// float[2] o" gives "!", "float", "[2]", "2" and "o". A blank or newline is required after the
// symbol and before the name, while the size may follow the type directly.
const char* const port_pattern =
    "\\(\\?\\|!\\|&\\|\\?!\\|!\\?\\)[ \n]+\\([a-zA-Z_][a-zA-Z0-9_*]*\\)[ \n]*\\(\\[\\([^]]+\\)\\]\\)?[ "
    "\n]+\\([a-zA-Z_][a-zA-Z0-9_]*\\)";
// One end of a dependence. The optional first group keeps its trailing dot, so "op_add.o" gives
// "op_add." and "o", while a plain "i1" gives an empty first group, which marks an own port of the
// definition.
const char* const end_pattern = "\\([a-zA-Z_][a-zA-Z0-9_*]*\\.\\)?\\([a-zA-Z_][a-zA-Z0-9_*]*\\)";
// Wider than a plain name on purpose: parameters and a range after the name belong to the same
// match, so that they can be told apart and named in the warning. `new_name_of` wraps the pattern
// in one more group, which moves the name to index 1, "<...>" to 2 and "[...]" to 4.
const char* const new_name_pattern =
    "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*\\(<\\([^>]+\\)>\\)?[ \n]*\\(\\[\\([a-zA-Z0-9\\+-\\*/]+\\)[..]?[ "
    "\n]*\\([a-zA-Z0-9\\+-\\*/]+\\)?\\]\\)?";
// The value is made of digits alone, so a signed value such as "x=-1" does not match. Group 0 is
// the port name and group 1 the digits as typed.
const char* const condition_pattern = "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*=[ \n]*\\([0-9]+\\)";

// The text's matches; a warning is shown on the main window.
std::vector<std::vector<std::string>> matches_of(Ihm_ctk::main_window& main, const std::string& text,
                                                 const std::string& pattern) {
  // The warning is shown before the matches are returned, so the user sees what was not read
  // before the callers act on the rest.
  auto [matches, warning] = Utils::analyze(text, pattern);
  if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
  // A structured binding is not moved implicitly on return; without std::move the whole list would
  // be copied.
  return std::move(matches);
}

// The new name of a definition, the name that opens the first match of
// the new-name pattern (none without a match), and the warning naming every
// other piece of the text but blanks and separators: what no match reads,
// the parameters and the range that follow the name in its match, the later
// matches.
std::pair<std::optional<std::string>, std::string> new_name_of(std::string_view text) {
  // Group 1 holds the whole match, which is found in the text again: from
  // where the previous match ended, its first occurrence is where it was
  // matched (an earlier one would have been the match).
  const auto [matches, unread] = Utils::analyze(text, std::string("\\(") + new_name_pattern + "\\)");
  // With no match the analyser's own warning is passed on. With one, the warning is rebuilt below
  // piece by piece, because `unread` does not cover the parameters, the range and the later
  // matches.
  if (matches.empty()) return {std::nullopt, unread};
  std::string warning;
  // Offset in the text just after the previous match. For "foo <N> bar" the first match is "foo
  // <N> " and moves it to 8; "<N>" is named as ignored. The second match "bar" starts at 8, is
  // named as left out and moves it to 11, the end. The result is the name "foo" with a warning
  // about "<N>" and "bar".
  std::size_t read = 0;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const std::vector<std::string>& m = matches[k];
    const std::size_t at = text.find(m.at(0), read);
    warning = Utils::with_left_out(std::move(warning), text.substr(read, at - read));
    if (k > 0) {
      warning = Utils::with_left_out(std::move(warning), m.at(0));
    } else {
      for (const std::string& part : {m.at(2), m.at(4)})  // "<...>", "[...]"
        if (!part.empty()) warning = Utils::with_ignored(std::move(warning), part);
    }
    read = at + m.at(0).size();
  }
  // The tail after the last match. When that match ends the text, `read` equals the size, which
  // substr accepts and answers with an empty piece.
  warning = Utils::with_left_out(std::move(warning), text.substr(read));
  return {matches.front().at(1), std::move(warning)};
}

// Also true for an empty string, which is how the callers recognise a repetition factor that was
// left out.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
}

// Runs the action, showing a failure that carries a message.
void showing_failures(Ihm_ctk::main_window& main, const std::function<void()>& action) {
  // Exceptions of other types pass through to the caller. The action runs before this function
  // returns, so callers may capture their locals by reference. Steps completed before the
  // exception are not undone here.
  try {
    action();
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(main, e.msg());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Analysers

void algo_reference_analyze(const std::string&, const std::string& text, const reference_action& action,
                            Ihm_ctk::main_window& main) {
  // Calls the action once per reference found, in the order of the text, with the name, the values
  // between "<" and ">" and the digits of the factor. Omitted parts arrive as empty text, and it
  // is up to the action to decide what a missing factor means.
  for (const auto& m : matches_of(main, text, reference_pattern)) {
    auto [values, warning] = Ihmcommon_ctk::args_values_of_string(m[2]);
    if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
    action(m[0], values, m[4]);
  }
}

// Calls the action once per port found, in the order of the text, so "? int i1 ! int o" results in
// two calls. The direction is passed on as its symbol; `direction_of_symbol` turns it into a
// direction where one is needed.
void algo_port_analyze(const std::string&, const std::string& text, const port_action& action,
                       Ihm_ctk::main_window& main) {
  for (const auto& m : matches_of(main, text, port_pattern)) {
    // Guards the indexing up to m[4] below, which relies on the five groups of the port pattern.
    if (m.size() != 5) throw Failure("Syntax error in port description.");
    // A port written without brackets has size 1: "? int i" is passed on with the same size as "?
    // int[1] i".
    Symbolic::expression size = Symbolic::Float{1};
    if (!m[3].empty()) {
      // The size may be a symbolic expression such as N, not just a number. Text after the part
      // that could be read is reported, and the port still goes on with the part that was.
      auto [e, rest] = Ihmcommon_ctk::expression_of_text(m[3]);
      const std::string warning = Utils::with_left_out("", rest);
      if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
      size = std::move(e);
    }
    action(m[0], m[1], size, m[4]);
  }
}

void algo_dep_analyze(const std::string&, const std::string& text, const dependence_action& action,
                      Ihm_ctk::main_window& main) {
  // Two ends joined by an arrow, so groups 0 and 1 describe the source and groups 2 and 3 the
  // destination. Blanks, tabs and newlines around the arrow are optional.
  const std::string pattern = std::string(end_pattern) + "[ \n\t]*->[ \n\t]*" + end_pattern;
  for (const auto& m : matches_of(main, text, pattern)) {
    // Builds a graph end from the two texts. With a reference, the trailing dot is cut off.
    // Without one, the end is an own port, drawn as a vertex whose single connection point is
    // named "p". Seen from inside the definition, data leaves its input ports and arrives at its
    // output ports, hence In for a source and Out for a destination. "i1 -> op_sub.a" goes from
    // the vertex of input i1 to port a of reference op_sub.
    auto end = [](const std::string& ref, const std::string& port, bool source) -> Graph_ctk::port_id {
      if (!ref.empty()) return {ref.substr(0, ref.size() - 1), vertex_kind::Reference, port};
      return {vport_of_port(port, source ? direction::In : direction::Out), vertex_kind::Port, "p"};
    };
    // Dependences typed as text get this class whatever their ends; the syntax has no way to ask
    // for another.
    action(end(m[0], m[1], true), end(m[2], m[3], false), Types::dependence_class::Strong_Precedence_Data);
  }
}

// ---------------------------------------------------------------------------
// Creation dialogs

void algo_reference_add_ask(const window_ptr& w, canvas_graph& g) {
  // The window's own definition is left out of the choices, so this dialog cannot be used to make
  // a definition reference itself directly.
  std::vector<std::pair<std::string, std::string>> defs;
  for (const auto& [lib, name] : Algorithm::get_definitions())
    if (!(lib == w->library && name == w->definition)) defs.emplace_back(lib, name);
  // The callback can run long after this function has returned. It shares ownership of the window
  // through `w` but holds the graph weakly, so an answer given once the graph is gone does
  // nothing. The other dialogs that work on a graph follow the same pattern.
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  const std::string title = I18n::transl("Definition") + " " + w->definition + ",\n" +
                            I18n::transl("Choose definition to reference") + I18n::transl(":");
  Ihmcommon_ctk::choose_libs_defs(
      [w, weak](const std::string& lib, const std::string& name) {
        if (auto gg = weak.lock()) algo_reference_add_named(w, *gg, lib, name);
      },
      defs, title, w->toplevel, *w->main, window_type(window_kind::WAsk_definition_reference_add));
}

// Second step of the creation: the definition is already chosen, and this dialog asks for the
// name, values, factor and period. The library prefix is left out of the title when the definition
// belongs to no library.
void algo_reference_add_named(const window_ptr& w, canvas_graph& g, const std::string& library,
                              const std::string& definition) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  const std::string title = I18n::transl("Create Reference") + " (" + (library.empty() ? "" : library + "/") +
                            definition + ")";
  Ihmcommon_ctk::ask_for_ref_period(
      "", "", help_text("~syntax reference", reference_help), title,
      [w, weak, library, definition](const std::string& text, std::int64_t period) {
        if (auto gg = weak.lock()) algo_reference_add_text(w, *gg, library, definition, text, period);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_definition_reference_name));
}

// Creates the references named in the text. They share one definition and one period, while name,
// values and factor are read separately for each.
void algo_reference_add_text(const window_ptr& w, canvas_graph& g, const std::string& library,
                             const std::string& definition, const std::string& text, std::int64_t period) {
  Graph_ctk::unselect_all_graph(g);
  // Counts the references of this text to stagger them: the first is placed at window point (20,
  // 20), the second at (40, 40) and so on. Without it, references entered together would land on
  // top of one another.
  std::int64_t k = 0;
  algo_reference_analyze(
      "", text,
      [&](const std::string& name, const std::vector<Symbolic::expression>& values, const std::string& factor) {
        ++k;
        std::optional<Types::repetition> repetition;
        // Without a factor the repetition stays unset, which is different from a factor of 1.
        if (!blank(factor)) repetition = Types::Factor{Ihmcommon_ctk::parse_expression(factor)};
        // The offsets are window coordinates and are converted, so that new references appear in
        // the part of the canvas on view rather than near the canvas origin.
        const Graph_ctk::point at = Graph_ctk::conv_window_canvas(g.canvas, 20 * k, 20 * k);
        algo_reference_add(w, g,
                           {name, library, definition, values, Types::Coord2d{at.x, at.y}, repetition, period, false},
                           true);
      },
      *w->main);
}

void algo_port_add_ask(const window_ptr& w, canvas_graph& g) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      "", help_text("~syntax port", port_add_help), I18n::transl("Create Port") + I18n::transl(":"),
      [w, weak](const std::string& text) {
        if (auto gg = weak.lock()) algo_port_add_text(w, *gg, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_port_add));
}

// Adds the ports in the order of the text, one `algo_port_add_io` call for each.
void algo_port_add_text(const window_ptr& w, canvas_graph& g, const std::string& text) {
  Graph_ctk::unselect_all_graph(g);
  algo_port_analyze(
      "", text,
      [&](const std::string& symbol, const std::string& type, const Symbolic::expression& size,
          const std::string& name) { algo_port_add_io(w, g, true, symbol, type, size, name); },
      *w->main);
}

void algo_dep_add_ask(const window_ptr& w, canvas_graph& g) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      "", help_text("~syntax dependence", dependence_help), I18n::transl("Create Dependence"),
      [w, weak](const std::string& text) {
        if (auto gg = weak.lock()) algo_dep_add_text(w, *gg, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_port_add));
}

void algo_dep_add_text(const window_ptr& w, canvas_graph& g, const std::string& text) {
  Graph_ctk::unselect_all_graph(g);
  algo_dep_analyze(
      "", text,
      [&](const Graph_ctk::port_id& s, const Graph_ctk::port_id& d, Types::dependence_class c) {
        // A refused dependence was reported by `connect`; the next goes on.
        try {
          connect(w, g, s, d, c);
        } catch (const Failure&) {
        }
      },
      *w->main);
}

// ---------------------------------------------------------------------------
// Modification dialogs

void algo_reference_modify(const window_ptr& w, canvas_graph& g, const std::string& reference) {
  // The dialog opens on the current name, values and repetition, read afresh from the model. The
  // brackets are written just for a reference that has a repetition. The callback keeps the
  // reference's present name as the key of what to modify.
  const auto r = Algorithm::get_rfc_content_from_id(w->library, w->definition, reference);
  std::string initial = r.name + Basic::string_of_argsvalues(r.arguments_values);
  if (r.repetition) initial += " [" + Algorithm::string_of_repetition(*r.repetition) + "]";
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      initial, help_text("~syntax reference", reference_help), I18n::transl("Modify") + I18n::transl(": "),
      [w, weak, reference](const std::string& text) {
        if (auto gg = weak.lock()) algo_reference_modify_text(w, *gg, reference, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_definition_reference_modify));
}

void algo_reference_modify_text(const window_ptr& w, canvas_graph& g, const std::string& reference,
                                const std::string& text) {
  // The order matters: the record is read under the old name, the model is renamed, then the
  // graphs, and the factor is set last under the new name, by which the model knows the reference
  // from then on.
  showing_failures(*w->main, [&] {
    algo_reference_analyze(
        "", text,
        [&](const std::string& name, const std::vector<Symbolic::expression>& values, const std::string& factor) {
          w->main->changed();
          // The text has no place for the period, so it is fetched here and handed back unchanged
          // to `reference_modify`, which would otherwise have no value to store.
          const auto r = Algorithm::get_rfc_content_from_id(w->library, w->definition, reference);
          Algorithm::reference_modify(w->library, w->definition, reference, name, values, r.period);
          graph_reference_rename(w, reference, name);
          // All open algorithm windows are redrawn, not just this one.
          for (const auto& [win, graph] : w->main->algo_windows) Graph_ctk::refresh(*graph);
          // An omitted factor keeps the reference's repetition.
          if (!blank(factor)) reference_factor_specify(w->library, w->definition, name, Ihmcommon_ctk::parse_expression(factor));
          // Displayed again after the factor is set, so that the window shows the new repetition
          // too.
          algo_display(w, g);
        },
        *w->main);
  });
}

// The port is looked up by name and direction, because an input and an output may share one name.
// If it no longer exists, no dialog opens. The initial text follows the order that the port
// pattern reads: symbol, type, size in brackets, name.
void algo_port_modify(const window_ptr& w, canvas_graph& g, const std::pair<std::string, direction>& port) {
  const auto& [name, d] = port;
  Types::port_ptr p;
  for (const auto& q : Application::get_algo_definition(w->library, w->definition)->ports)
    if (q->name == name && q->dir == d) p = q;
  if (!p) return;
  const std::string initial = Port::symbol_of_direction(d) + " " + p->type_name + "[" +
                              Symbolic::string_of_expression(p->dim) + "] " + name;
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      initial, port_modify_help, I18n::transl("Enter the definition") + I18n::transl(":"),
      [w, weak, name](const std::string& text) {
        if (auto gg = weak.lock()) algo_port_modify_text(w, *gg, name, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_port_modify));
}

void algo_port_modify_text(const window_ptr& w, canvas_graph& g, const std::string& name, const std::string& text) {
  showing_failures(*w->main, [&] {
    algo_port_analyze(
        "", text,
        [&](const std::string& symbol, const std::string& type, const Symbolic::expression& size,
            const std::string& new_name) {
          // Collects the ports bearing the name, since the dialog passes the name without its
          // direction. Two mean an input and an output sharing it, one an ordinary port, and with
          // none the item has no effect.
          std::vector<Types::port_ptr> same;
          for (const auto& q : Application::get_algo_definition(w->library, w->definition)->ports)
            if (q->name == name) same.push_back(q);
          // An input and output pair is modified together, so that both sides go on sharing one
          // name, type and size. The typed symbol plays no part here: each side stays in its
          // direction.
          if (same.size() >= 2) {
            w->main->changed();
            const auto first = same[0], second = same[1];
            Algorithm::port_modify(w->library, w->definition, name, direction::In, new_name, type, size, first->order);
            Algorithm::port_modify(w->library, w->definition, name, direction::Out, new_name, type, size,
                                   second->order);
            graph_port_rename(w, name, direction::In, new_name);
            graph_port_rename(w, name, direction::Out, new_name);
          } else if (same.size() == 1) {
            const auto q = same.front();
            // Worked out before anything is changed, so a symbol that is not known throws while
            // the port is still intact.
            const direction wanted = direction_of_symbol(symbol);
            // With the same direction the port is modified in place and keeps its order among the
            // ports.
            if (wanted == q->dir) {
              w->main->changed();
              Algorithm::port_modify(w->library, w->definition, name, q->dir, new_name, type, size, q->order);
              graph_port_rename(w, name, q->dir, new_name);
            } else {
              // `port_modify` uses the direction to find the port and has no argument for a new
              // one, and the vertex name is also built from name and direction. Changing "? int i"
              // to "! int i" therefore deletes the input and adds an output.
              algo_port_delete(w, vport_of_port(name, q->dir));
              algo_port_add_io(w, g, false, symbol, type, size, new_name);
            }
          }
        },
        *w->main);
  });
}

// Modifies the first selected vertex alone, even when several are selected. A vertex that is not a
// reference is taken to be an own port.
void algo_selection_modify(const window_ptr& w, canvas_graph& g) {
  const auto selection = Graph_ctk::selected(g).first;
  if (selection.empty()) return;
  const auto& v = selection.front();
  if (v.kind == Graph_ctk::vtype(vertex_kind::Reference))
    algo_reference_modify(w, g, v.name);
  else
    algo_port_modify(w, g, port_of_vport(v.name));
}

void algo_definition_modify(const window_ptr& w) {
  Ihmcommon_ctk::ask_for(
      Basic::string_of_ref_type(w->library, w->definition), "",
      I18n::transl("New name of the definition") + I18n::transl(":"),
      [w](const std::string& text) { algo_definition_modify_text(w, text); }, w->toplevel, *w->main,
      window_type(window_kind::WAsk_definition_modify));
}

void algo_definition_modify_text(const window_ptr& w, const std::string& text) {
  // A definition that belongs to a library is not renamed from here; the command ends without a
  // message.
  if (!w->library.empty()) return;
  showing_failures(*w->main, [&] {
    const auto [name, warning] = new_name_of(text);
    if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
    if (!name) throw Failure("New name incorrect : ignoring.");
    const std::string new_name = *name;
    // Entering the present name again is no change: nothing is renamed and the window stays open,
    // though a warning about surplus text has been shown by then.
    if (new_name == w->definition) return;
    // Windows keep the name they were opened with, so the old name is what identifies them once
    // the model has been renamed.
    const std::string old_name = w->definition;
    Algorithm::definition_modify_name(w->library, old_name, new_name);
    Ihm_ctk::main_window& main = *w->main;
    // Paths are gathered first and closed in a second loop, because closing a window may alter
    // `algo_windows` while it is being walked.
    std::vector<std::vector<std::string>> closing;
    for (const auto& [win, graph] : main.algo_windows) {
      main.changed();
      if (win->library == w->library && win->definition == old_name) closing.push_back(win->path);
    }
    for (const auto& p : closing) algo_close(main, p);
    // The definition is opened again under its new name with this window's installer and path.
    // Reading them after the closing works because the caller still holds a shared pointer to the
    // window.
    algo_open(main, w->installer, w->library, new_name, w->path);
  });
}

// The three spellings "&", "?!" and "!?" all mean an input/output port. The port pattern lets
// through just the five symbols tested here, so the exception concerns other callers.
direction direction_of_symbol(const std::string& symbol) {
  if (symbol == "?") return direction::In;
  if (symbol == "!") return direction::Out;
  if (symbol == "&" || symbol == "?!" || symbol == "!?") return direction::InOut;
  throw Failure("Algorithm_ctk.algo_port_add_io");
}

// ---------------------------------------------------------------------------
// Conditions

void algo_condition_add(const window_ptr& w, canvas_graph& g) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      "",
      help_text("~syntax condition",
                "syntax: input_prt_name_1=condition_value_1 input_prt_name_2=condition_value_2 ...\n example: x=0 "
                "x=1\n note : 'x' must be the name of an integer input port"),
      I18n::transl("Create Condition"),
      [w, weak](const std::string& text) {
        if (auto gg = weak.lock()) algo_condition_add_text(w, *gg, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_condition_add));
}

namespace {

// The value of a condition's digits; none beyond the integers of the
// system.
std::optional<std::int64_t> condition_value_of(const std::string& digits) {
  // from_chars reports overflow instead of throwing: "12" gives 12, while twenty nines exceed 64
  // bits and give no value. The end check requires all the text to be digits, and the last test
  // applies the narrower limit of `max_int`.
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size() || value > Utils::max_int) return std::nullopt;
  return value;
}

}  // namespace

void algo_condition_add_text(const window_ptr& w, canvas_graph& g, const std::string& text) {
  auto [matches, warning] = Utils::analyze(text, condition_pattern);
  // An item whose value has no integer is left out as the text no item
  // reads is, and named with it in the warning.
  struct item {
    // The digits are kept beside the value so that messages can quote the item as typed: "x=007"
    // has the value 7 but is shown as "x=007".
    std::string port, digits;
    std::int64_t value;
  };
  std::vector<item> items;
  for (const auto& m : matches) {
    if (const auto value = condition_value_of(m[1]))
      items.push_back({m[0], m[1], *value});
    else
      warning = Utils::with_ignored(std::move(warning), m[0] + "=" + m[1]);
  }
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
  // Items are handled in order, and the first accepted one fixes the conditioning port for those
  // after it. On an unconditioned definition with an integer input x, "x=0 y=1" takes x with the
  // value 0 and then refuses y. An item refused while no port is set leaves the choice open for
  // the next.
  for (const auto& [port, digits, value] : items) {
    const std::string expression = Printf::sprintf(I18n::ftransl("Error in expression \"%s\""), port + "=" + digits);
    if (w->condition_port.empty()) {
      if (Algorithm::check_condition_port(port, Application::get_algo_definition(w->library, w->definition))) {
        w->main->changed();
        w->condition_port = port;
        algo_button_cond_create(w, g, port, value);
        w->condition_values.push_back(value);
        Algorithm::condition(w->library, w->definition, {port, value});
      } else {
        Ihmcommon_ctk::error_message(
            *w->main, expression + ".\n" +
                          Printf::sprintf(I18n::ftransl("%s is not an input port of a type named int."), port) + ".");
      }
    } else if (w->condition_port == port) {
      algo_button_cond_create(w, g, port, value);
      w->condition_values.push_back(value);
    } else {
      Ihmcommon_ctk::error_message(
          *w->main, expression + ".\n" +
                        Printf::sprintf(I18n::ftransl("You can have only one conditionning variable, %s"),
                                        w->condition_port) +
                        ".");
    }
  }
  algo_menus_update(w, g);
}

void algo_condition_delete(const window_ptr& w, canvas_graph& g) {
  // Copied because `condition_value` is reassigned below while the old value is still needed. The
  // command deletes the condition that the window is currently showing.
  const std::int64_t v = w->condition_value;
  std::erase(w->condition_values, v);
  // Widgets are destroyed before their entries are erased, since the entries hold their names. The
  // existence test skips a button whose widget has already gone.
  for (const auto& [value, button] : w->condition_buttons)
    if (value == v && Tcltk::exists(button)) Tcltk::destroy(button);
  std::erase_if(w->condition_buttons, [v](const auto& b) { return b.first == v; });
  w->main->changed();
  if (w->condition_values.empty()) {
    // Unconditioned: the constant true condition, which the window then
    // shows and gives to new items (the constant 0 would be false: the
    // window would show none of the items and make new ones dead).
    w->condition_port.clear();
    w->condition_value = 1;
    Algorithm::condition(w->library, w->definition, {"", 1});
  } else {
    Algorithm::condition_delete(w->library, w->definition, {w->condition_port, v});
    Graph_ctk::reset(g);
    // The window moves to the first value left: deleting 1 from 0, 1, 2 leaves 0 and 2 and shows
    // 0.
    w->condition_value = w->condition_values.front();
  }
  algo_menus_update(w, g);
}

void algo_display_var(const window_ptr& w, canvas_graph& g) {
  // Loads the conditions from the model into the window: port, values, one button per value, and
  // the first value as the one shown. This comes before `algo_display`, which draws for the
  // current condition. An unconditioned definition has an empty port and leaves the window's
  // settings as they are.
  const auto [port, values] = Algorithm::get_conditions(w->library, w->definition);
  if (!port.empty()) {
    w->condition_port = port;
    w->condition_values = values;
    if (!values.empty()) w->condition_value = values.front();
    for (const auto v : values) algo_button_cond_create(w, g, port, v);
  }
  algo_display(w, g);
}

// ---------------------------------------------------------------------------
// Descriptions

void algo_description_edit(const window_ptr& w) {
  Ihmcommon_ctk::ask_for(
      Application::get_algo_definition(w->library, w->definition)->description,
      help_text("~syntax description", "syntax: any string accepted, except quotes"), I18n::transl("Description"),
      [w](const std::string& text) { algo_description_set(w, text); }, w->toplevel, *w->main,
      window_type(window_kind::WAsk_definition_description_modify));
}

void algo_description_set(const window_ptr& w, const std::string& text) {
  // A single double quote refuses the whole text. The test comes before the change is recorded, so
  // a refusal leaves the old description and does not mark the application as changed.
  if (text.find('"') != std::string::npos) {
    Ihmcommon_ctk::error_message(*w->main, I18n::transl("Syntax error; new description ignored"));
    return;
  }
  w->main->changed();
  Algorithm::definition_modify_description(w->library, w->definition, text);
}

void reference_description_edit(const window_ptr& w, canvas_graph& g) {
  // The initial text comes from the first selected vertex if it is a reference; otherwise the
  // dialog opens empty.
  const auto selection = Graph_ctk::selected(g).first;
  std::string initial;
  if (!selection.empty() && selection.front().kind == Graph_ctk::vtype(vertex_kind::Reference))
    initial = Algorithm::get_rfc_content_from_id(w->library, w->definition, selection.front().name).description;
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      initial, "syntax:  any string accepted, except quotes",
      I18n::transl("Enter the description of this reference") + I18n::transl(":"),
      [w, weak](const std::string& text) {
        if (auto gg = weak.lock()) reference_description_set(w, *gg, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_reference_description_modify));
}

void reference_description_set(const window_ptr& w, canvas_graph& g, const std::string& text) {
  if (text.find('"') != std::string::npos) {
    Ihmcommon_ctk::error_message(*w->main, "Syntax error; new description ignored");
    return;
  }
  w->main->changed();
  // The text goes to all references selected at the moment of the answer, which may differ from
  // the selection when the dialog opened. Selected ports are skipped.
  for (const auto& v : Graph_ctk::selected(g).first)
    if (v.kind == Graph_ctk::vtype(vertex_kind::Reference))
      Algorithm::reference_modify_description(w->library, w->definition, v.name, text);
}

// ---------------------------------------------------------------------------
// Durations

void algo_durations_edit(const window_ptr& w) {
  w->main->changed();
  std::vector<Architecture::duration_entry> entries;
  // Durations are stored in the operator definitions, keyed by algorithm, so the list is gathered
  // by asking each operator for its entry on this definition. Operators without one are not
  // listed.
  for (const auto& [lib, name] : Architecture::operatortypes_list())
    if (const double* d = Application::operatordef(lib, name)->durations.find({w->library, w->definition}))
      entries.push_back({{lib, name}, *d});
  const std::string title =
      Printf::sprintf(I18n::ftransl("Timings of %s"), Basic::string_of_ref_type(w->library, w->definition)) +
      I18n::transl(":");
  Ihmcommon_ctk::edit([w](const std::string& text) { algo_durations_apply(w, text); }, w->toplevel,
                      Ihmcommon_ctk::string_of_durations(entries),
                      help_text("~syntax duration", "syntax: operator_definition_name = duration\n example: c40 = "
                                                    "2\n u/U = 1"),
                      title);
}

void algo_durations_apply(const window_ptr& w, const std::string& text) {
  const auto [entries, warning] = Ihmcommon_ctk::durations_analyze(text);
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
  const Types::name_pair key{w->library, w->definition};
  for (const auto& [op, duration] : entries) {
    // One try per entry, so an operator that cannot be found is reported and the remaining entries
    // are still applied. Operators that the text does not name keep their tables.
    try {
      const auto o = Application::operatordef(op.first, op.second);
      // Saving takes a whole table, so the operator's other durations are copied and this
      // algorithm's entry is put at the end in place of its old one. With A=1 and B=2 stored,
      // applying 3 to A saves B=2, A=3. Leaving out the copy would lose B.
      std::vector<Architecture::duration_entry> table;
      for (const auto& e : o->durations)
        if (e.first != key) table.push_back(e);
      table.emplace_back(key, duration);
      Architecture::operator_durations_save(op.first, op.second, table);
    } catch (const std::exception&) {
      Ihmcommon_ctk::error_message(*w->main, "Operator definition " + Basic::string_of_ref_type(op.first, op.second) +
                                                 " doesn't exist.");
    }
  }
}

// ---------------------------------------------------------------------------
// Main definition and its parameters

void algo_main_set(const window_ptr& w, canvas_graph&) {
  const auto content =
      Algorithm::get_def_cnd_content_from_id(w->library, w->definition, {w->condition_port, w->condition_value});
  // Precedence ports do not count as ports here. all_of is true on an empty list, so a definition
  // with no ports at all is accepted as well.
  const bool no_data_port = std::all_of(content.ports.begin(), content.ports.end(),
                                        [](const Types::port_ptr& p) { return Port::is_precedence_port(p); });
  if (!no_data_port) {
    Ihmcommon_ctk::error_message(*w->main,
                                 I18n::transl("Only a definition without ports can be set as the main definition") +
                                     ".");
    return;
  }
  w->main->changed();
  // The empty second argument passes no parameter values; they are entered later through the
  // parameters dialog.
  Algorithm::algo_main_set({w->library, w->definition}, {});
  algo_update_main(*w->main);
}

void algo_update_main(Ihm_ctk::main_window& main) {
  // Walks a copy of the list, so the loop stays valid even if one of the updates changes
  // `algo_windows`.
  const auto windows = main.algo_windows;
  for (const auto& [w, g] : windows) {
    algo_set_title(w->toplevel, w->library, w->definition, w->path);
    algo_menus_update(w, *g);
    Graph_ctk::refresh(*g);
  }
}

// There may be no main definition, hence the null test. The library is compared too, because
// definitions in different libraries can bear the same name.
bool is_main_definition(const algo_window& w) {
  const auto& m = Application::current().main_algorithm;
  return m != nullptr && m->library == w.library && m->name == w.definition;
}

// The text is the one `parameters_set` reads back. For the main definition it is a line per
// setting, such as "N=3" and "M=5"; for others, just the names. A parameter that has no value yet
// is shown as "M=", ready to be completed.
std::string parameters_text(const algo_window& w) {
  const auto D = Application::get_algo_definition(w.library, w.definition);
  std::string text;
  if (is_main_definition(w)) {
    const auto values = Application::algo_main_arguments_values_get();
    for (std::size_t i = 0; i < D->arguments_names.size(); ++i)
      text += D->arguments_names[i] + "=" + (i < values.size() ? Symbolic::string_of_expression(values[i]) : "") +
              "\n";
    return text;
  }
  for (std::size_t i = 0; i < D->arguments_names.size(); ++i) text += (i ? "\n" : "") + D->arguments_names[i];
  return text;
}

void parameters_set(const window_ptr& w, const std::string& text) {
  w->main->changed();
  if (is_main_definition(*w)) {
    auto [names, values, warning] = Ihmcommon_ctk::args_names_args_values_of_string(text);
    // Names and values pair by position: a setting without value would
    // give the next value to the wrong name.
    if (names.size() != values.size()) {
      // Returns before either list is stored, so the names and values of the definition remain a
      // matching pair.
      Ihmcommon_ctk::error_message(*w->main, "Syntax error: ignoring modifications");
      return;
    }
    if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
    Algorithm::algo_arguments_names_set(w->library, w->definition, names);
    Algorithm::algo_main_arguments_values_set(values);
    return;
  }
  // A definition that is not the main one has no values of its own to set: they come from the
  // references to it, so the text holds names alone.
  auto [names, warning] = Ihmcommon_ctk::args_names_of_string(text);
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
  Algorithm::algo_arguments_names_set(w->library, w->definition, names);
}

void parameters_edit(const window_ptr& w, const std::string& label) {
  const bool main = is_main_definition(*w);
  const std::string help =
      main ? help_text("~syntax parameter value",
                       "Syntax: parameter_name1=value1 parameter_name2=value2 ... \n example: N=3 M=5")
           : help_text("~syntax parameter name", "Syntax: parameter_name1 parameter_name2 ...\n example: X T");
  // Unlike the other dialogs, this one passes no callback and uses the returned text. An absent
  // result changes nothing, whereas an empty text is a result and is applied.
  const auto text = Ihmcommon_ctk::edit({}, w->main->frame, parameters_text(*w), help, label);
  if (text) parameters_set(w, *text);
}

// ---------------------------------------------------------------------------
// Copy and paste

void copy(const window_ptr& w, const std::vector<Graph_ctk::vertex_id>& selection) {
  // The buffer takes contents rather than vertex names, and it belongs to the main window, so a
  // copy made in one algorithm window can be pasted into another.
  std::vector<Algorithm::reference_content> refs;
  std::vector<Types::port> ports;
  const auto D = Application::get_algo_definition(w->library, w->definition);
  for (const auto& v : selection) {
    if (v.kind == Graph_ctk::vtype(vertex_kind::Reference)) {
      refs.push_back(Algorithm::get_rfc_content(reference_record(*w, v.name)));
    } else {
      // A vertex name encodes both the name and the direction of an own port, and both are
      // compared, so an output is not copied in place of the input that shares its name.
      const auto [name, d] = port_of_vport(v.name);
      for (const auto& p : D->ports)
        if (p->name == name && p->dir == d) ports.push_back(Algorithm::get_prt_content(p));
    }
  }
  // Replaces the former copy as a whole; an empty selection empties the buffer.
  w->main->algo_copy = {std::move(refs), std::move(ports)};
}

std::string new_paste_name(const canvas_graph& g, const std::string& name) {
  auto taken = [&g](const std::string& n) { return g.vertices_by_name.contains(n); };
  if (!taken(name)) return name;
  std::string base = name;
  // Splits off a trailing number so that repeated pastes count on instead of piling up suffixes: a
  // taken "op_3" has the base "op" and becomes "op" if that is free, else the first free of
  // "op_1", "op_2" and so on. The first group is greedy, so "a_1_2" has the base "a_1". A name
  // like "_3" would leave an empty base and is kept whole.
  const auto [matches, warning] = Utils::analyze(name, "^\\(.*\\)_\\([0-9]+\\)$");
  if (!matches.empty() && !matches.front().empty() && !matches.front()[0].empty()) base = matches.front()[0];
  if (!taken(base)) return base;
  // Ends because the graph holds a finite number of names. Gaps are filled: with "op", "op_1" and
  // "op_3" taken, the result is "op_2".
  for (std::int64_t k = 1;; ++k) {
    std::string candidate = Printf::sprintf("%s_%d", base, k);
    if (!taken(candidate)) return candidate;
  }
}

void vertex_paste(const window_ptr& w, canvas_graph& g, const Graph_ctk::vertex_id& copied,
                  const std::string& new_name) {
  // The graph gives just the name of the copied vertex; its contents are looked up in the buffer
  // that `copy` filled. A name that the buffer does not hold throws Not_found.
  const auto& [refs, ports] = w->main->algo_copy;
  if (copied.kind == Graph_ctk::vtype(vertex_kind::Port)) {
    const std::string port = port_of_vport(copied.name).first;
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const Types::port& p) { return p.name == port; });
    if (it == ports.end()) throw Not_found();
    // Both names are vertex names and are turned back into port names. The new port takes the
    // direction, type, size and position of the copied one and is created as a data port.
    auto p = std::make_shared<Types::port>(Types::port{port_of_vport(new_name).first, it->dir, it->type_name, it->dim,
                                                       Types::port_class::Data_Port, 0, it->position, 0});
    algo_port_add(w, g, p, false);
    return;
  }
  const auto it = std::find_if(refs.begin(), refs.end(),
                               [&](const Algorithm::reference_content& r) { return r.name == copied.name; });
  if (it == refs.end()) throw Not_found();
  // The values, position, repetition and period come from the buffer, so the new reference does
  // not depend on the original still existing.
  algo_reference_add(
      w, g, {new_name, it->library, it->definition, it->arguments_values, it->position, it->repetition, it->period, false},
      false);
}

void edge_paste(const window_ptr& w, canvas_graph& g, const Graph_ctk::edge_id& edge) {
  const auto c = edge.type.as<Types::dependence_class>();
  // A refusal was shown by `connect`; the rest of the paste goes on.
  try {
    // The model is asked first, and the edge is drawn below just when it accepts. Drawing first
    // would leave an edge on the canvas for a dependence that was refused.
    connect(w, g, edge.source, edge.destination, c);
  } catch (const Failure&) {
    return;
  }
  Graph_ctk::edge_create_from_etype(g, {edge.source.vertex, edge.source.port, edge.destination.vertex,
                                        edge.destination.port, c});
}

void install_copy_paste(const window_ptr& w, canvas_graph& g) {
  // The graph stores these handlers, so they hold the window weakly: a strong pointer would keep
  // the window alive for as long as its graph. Once the window is gone the copy and paste handlers
  // do nothing.
  std::weak_ptr<algo_window> weak = w;
  // Edges are not put in the buffer, so the handler ignores them; on a paste they arrive from the
  // graph through `on_edge_paste`.
  g.on_copy = [weak](const std::vector<Graph_ctk::vertex_id>& vertices, const std::vector<Graph_ctk::edge_id>&) {
    if (auto win = weak.lock()) copy(win, vertices);
  };
  g.paste_name = [](canvas_graph& graph, const std::string& name, const Graph_ctk::vtype&) {
    return new_paste_name(graph, name);
  };
  g.on_vertex_paste = [weak](canvas_graph& graph, const Graph_ctk::vertex_id& copied, const std::string& name) {
    if (auto win = weak.lock()) vertex_paste(win, graph, copied, name);
  };
  g.on_edge_paste = [weak](canvas_graph& graph, const Graph_ctk::edge_id& e) {
    if (auto win = weak.lock()) edge_paste(win, graph, e);
  };
}

}  // namespace Algorithm_ctk
