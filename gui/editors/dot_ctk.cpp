#include "gui/editors/dot_ctk.hpp"

#include <tuple>

#include "application/basic.hpp"
#include "common/regular_file.hpp"
#include "graphs/adequation_graph_debug.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/dot.hpp"
#include "gui/common/tcltk.hpp"

namespace Dot_ctk {

std::string& dot_command() {
  static std::string command = "dot";
  return command;
}

std::string& gs_command() {
#if defined(_WIN32)
  static std::string command = "gswin32";
#else
  static std::string command = "gs";
#endif
  return command;
}

namespace {

using Adequationtypes::adeq_dependence;
using Adequationtypes::dependence_list;
using Types::int_port_ptr;

constexpr char dq = '"';

// Two ports are the same when all their fields are: the operations of a
// graph may hold equal ports in different records.
bool same_port(const int_port_ptr& a, const int_port_ptr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const auto fields = [](const Types::int_port& p) {
    return std::tie(p.name, p.dir, p.type_name, p.dim, p.cls, p.order, p.position, p.period);
  };
  return fields(*a) == fields(*b);
}

std::string direction_word(Types::direction d) { return d == Types::direction::In ? "In" : "Out"; }

// The label of a dependence without condition edge: the letter of its kind.
std::string kind_letter(Types::dependence_class k) {
  switch (k) {
    case Types::dependence_class::Strong_Precedence_Data:
      return "S";
    case Types::dependence_class::Weak_Precedence_Data:
      return "W";
    case Types::dependence_class::Precedence:
      return "P";
    case Types::dependence_class::Data:
      return "D";
    // The kind the other letters leave out.
    case Types::dependence_class::Iterate:
      return "I";
  }
  return "";
}

const std::string& port_name(const int_port_ptr& p) {
  static const std::string none;
  return p ? p->name : none;
}

}  // namespace

std::string pt2us(std::string_view text) { return Dot::pt2us(text); }

std::string string_of_cnds(const adequation_graph& g, const Adequation_spec::adeq_conditions& conditions) {
  std::string out;
  for (const auto& c : conditions) {
    if (c.variable && c.value) {
      out += Adequationtypes::get_opn_fullname(g, c.variable->opn) + "." + port_name(c.variable->port) + "=" +
             std::to_string(*c.value) + ",";
    } else if (!c.variable && !c.value) {
      out += "T,";
    } else {
      throw Failure("Dot_ctk.error : error");
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string string_of_opr(const adequation_graph& g, adeq_id id) {
  const auto& op = Adequation_spec::operation_get(g, id);
  if (!op.t_opn_operator) return "";
  return " (" + Adequationtypes::get_opr_name(*op.t_opn_operator) + "," + std::to_string(op.t_opn_rank) + ")";
}

std::vector<int_port_ptr> ports(const std::vector<int_port_ptr>& all, Types::direction dir, const dependence_list& pred,
                                const dependence_list& succ) {
  std::vector<int_port_ptr> out;
  for (const auto& p : all) {
    if (!p || p->dir != dir) continue;
    bool used = false;
    for (const adeq_dependence& d : pred)
      if (same_port(d.destination_port, p)) used = true;
    for (const adeq_dependence& d : succ)
      if (same_port(d.source_port, p)) used = true;
    if (used) out.push_back(p);
  }
  return out;
}

std::string convports(const std::vector<int_port_ptr>& all, Types::direction dir, const dependence_list& pred,
                      const dependence_list& succ) {
  std::string out = "{";
  bool first = true;
  for (const auto& p : ports(all, dir, pred, succ)) {
    if (!first) out += "|";
    first = false;
    out += "<" + direction_word(dir) + pt2us(p->name) + ">" + p->name;
  }
  return out + "}";
}

std::string create_struct(const adequation_graph& g, adeq_id id) {
  const auto& op = Adequation_spec::operation_get(g, id);
  const std::vector<int_port_ptr> all(op.t_opn_ports.begin(), op.t_opn_ports.end());
  const std::string name = Adequation_spec_debug::string_of_opn(g, id);
  std::string out;
  out += dq + name + dq;
  out += "[shape=record,fontsize=9,label=";
  out += dq;
  out += "{" + convports(all, Types::direction::In, op.t_opn_pred_dependences, op.t_opn_succ_dependences) + "|{";
  out += name + "\\n";
  out += string_of_cnds(g, op.t_opn_conditions) + string_of_opr(g, id);
  out += "}|" + convports(all, Types::direction::Out, op.t_opn_pred_dependences, op.t_opn_succ_dependences) + "}";
  out += dq;
  out += "];\n";
  return out;
}

std::string create_dep(const adequation_graph& g, adeq_id id) {
  std::string out;
  for (const adeq_dependence& d : Adequation_spec::operation_get(g, id).t_opn_succ_dependences) {
    const bool numbered = d.cls.condition_edge.has_value();
    const std::string label = numbered ? "C " + std::to_string(*d.cls.condition_edge) : kind_letter(d.cls.kind);
    out += dq + Adequation_spec_debug::string_of_opn(g, d.source) + dq + ":" + dq + "Out" +
           pt2us(port_name(d.source_port)) + dq;
    out += " -> ";
    out += dq + Adequation_spec_debug::string_of_opn(g, d.destination) + dq + ":" + dq + "In" +
           pt2us(port_name(d.destination_port)) + dq;
    out += " [";
    out += numbered ? "color=red,fontcolor=red," : "";
    out += "fontsize=9,label=";
    out += dq + label + ":" + string_of_cnds(g, d.conditions) + dq;
    out += "];\n";
  }
  return out;
}

std::string string_of_graph(const adequation_graph& g) {
  std::string out = Dot::header();
  for (const auto [id, op] : g.operations) out += create_struct(g, id);
  for (const auto [id, op] : g.operations) out += create_dep(g, id);
  out += "}";
  return out;
}

void dot_of_graph(const adequation_graph& g, const std::string& file) { Basic::file_write(file, string_of_graph(g)); }

namespace {

// Runs dot on the text to make the target. The text goes to a file of our
// own, and the file names reach dot as arguments: nothing passes through a
// shell. dot writes the picture into another file of our own, which is read
// back and saved at the target as every file is: a FIFO or a device found
// there is refused, never opened.
void run_dot(const std::string& text, const std::string& format, const std::string& target) {
  const Dot::temporary_file file(text, ".dot");
  const Dot::temporary_file picture("", "." + format);
  Basic::exec({dot_command(), "-T" + format, file.path(), "-o", picture.path()}, Basic::child_policy::ended);
  Basic::file_write(target, Regular_file::read(picture.path()));
}

}  // namespace

void picture_of_graph(const adequation_graph& g, const std::string& format, const std::string& target) {
  run_dot(string_of_graph(g), format, target);
}

void ps_of_graph(const adequation_graph& g, const std::string& file) { picture_of_graph(g, "ps", file); }

std::string target_name(const std::string& chosen, std::string_view extension) {
  const std::size_t slash = chosen.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = chosen.rfind('.');
  const std::string stem = dot != std::string::npos && dot > base ? chosen.substr(0, dot) : chosen;
  return stem + std::string(extension);
}

namespace {

// Tk's save dialog in the directory, offering one file type; "" when it is
// cancelled.
std::string ask_file(const std::string& directory, const std::string& type_name,
                     const std::vector<std::string>& patterns, const std::string& default_extension) {
  std::vector<Tcltk::arg> command{"tk_getSaveFile", "-initialdir", directory, "-filetypes",
                                  Tcltk::list(Tcltk::list(type_name, patterns))};
  if (!default_extension.empty()) {
    command.emplace_back("-defaultextension");
    command.emplace_back(default_extension);
  }
  return Tcltk::callv(command);
}

// `picture_of_graph` to the target of the chosen file; a failure of dot is
// shown in a box, the others go through.
void picture_command(const std::string& directory, const adequation_graph& g, const std::string& type_name,
                     const std::vector<std::string>& patterns, const std::string& default_extension,
                     const std::string& format, const std::string& extension) {
  const std::string chosen = ask_file(directory, type_name, patterns, default_extension);
  if (chosen.empty()) return;
  // The text's own failures and a temporary file that cannot be written
  // go through; only dot's failure is shown.
  const std::string text = string_of_graph(g);
  try {
    run_dot(text, format, target_name(chosen, extension));
  } catch (const Failure& f) {
    Tcltk::call("tk_messageBox", "-title", "Error: cannot output graph", "-message", f.message(), "-icon", "warning",
                "-type", "ok");
  }
}

}  // namespace

void dot(const std::string& directory, const std::string&, const adequation_graph& g) {
  const std::string chosen = ask_file(directory, "Dot Files", {".dot"}, ".dot");
  if (chosen.empty()) return;
  dot_of_graph(g, target_name(chosen, ".dot"));
}

void ps(const std::string& directory, const std::string&, const adequation_graph& g) {
  picture_command(directory, g, "PostScript Files", {".ps", ".eps"}, ".ps", "ps", ".ps");
}

void jpeg(const std::string& directory, const std::string&, const adequation_graph& g) {
  picture_command(directory, g, "JPEG Files", {".jpg", ".jpeg"}, "", "jpg", ".jpg");
}

}  // namespace Dot_ctk
