// The flat operation graph as a Graphviz text.
#include "graphs/dot.hpp"

#include <filesystem>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "graphs/conditions.hpp"
#include "graphs/operation.hpp"

namespace Dot {

namespace {

std::string direction_word(Nport::nport_dir d) {
  switch (d) {
    case Nport::nport_dir::In: return "In";
    case Nport::nport_dir::Out: return "Out";
    case Nport::nport_dir::InOut: return "InOut";
  }
  return "";
}

// The record field of a port: its direction word and its name, dots made
// underscores.
std::string field_id(Nport::nport_dir d, const std::string& name) { return direction_word(d) + pt2us(name); }

// The directory of the temporary files: the system's, else /tmp.
std::string temporary_directory() {
  try {
    return std::filesystem::temp_directory_path().string();
  } catch (const std::filesystem::filesystem_error&) {
    return "/tmp";
  }
}

}  // namespace

temporary_file::temporary_file(std::string_view text, const std::string& suffix)
    : Basic::temporary_file((std::filesystem::path(temporary_directory()) / "corvane-dot-").string(), suffix, text) {}

const char* header() {
  return "digraph G {ratio=auto;\n"
         "nodesep=.1;\n"
         "ranksep=.3;\n"
         "margin=\"0.1,0.1\";\n"
         "rotate=90;\n";
}

std::string& dot_command() {
  static std::string command = "/usr/bin/dot";
  return command;
}

std::string file_name_of(const std::string& f, std::string_view extension) {
  // Directory and base name as the shell utilities see them: trailing
  // slashes do not count, and a name without a slash lies in ".".
  std::string s = f;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const std::size_t slash = s.rfind('/');
  std::string dir, base;
  if (slash == std::string::npos) {
    dir = ".";
    base = s;
  } else {
    dir = slash == 0 ? "/" : s.substr(0, slash);
    base = s.substr(slash + 1);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  }
  // The extension starts at the last dot that does not begin the name.
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return (dir == "/" ? dir : dir + "/") + base + std::string(extension);
}

void dot(const flat_graph& g, const std::string& f) {
  if (f.empty()) return;
  dot_of_graph(g, file_name_of(f, ".dot"));
}

void ps(const flat_graph& g, const std::string& f) {
  if (f.empty()) return;
  ps_of_graph(g, file_name_of(f, ".ps"));
}

void dot_of_graph(const flat_graph& g, const std::string& file) { Basic::file_write(file, string_of_graph(g)); }

void ps_of_graph(const flat_graph& g, const std::string& p) {
  // The text goes to a file of our own, and the program gets its arguments
  // as they are: no file name passes through a shell.
  const temporary_file tmp(string_of_graph(g));
  Basic::exec({dot_command(), "-Tps", tmp.path(), "-o", p}, Basic::child_policy::ended);
}

std::string string_of_graph(const flat_graph& g) {
  std::string out = header();
  g.iter_vertex([&](const Transform::operation& v) { out += show_op(v); });
  g.iter_edges_e([&](const flat_edge& e) { out += show_dpd(e); });
  out += "}";
  return out;
}

std::string show_op(const Transform::operation& v) {
  const std::string name = Operation::get_name(v);
  const std::string inputs = convports(Operation::get_ports(Nport::nport_dir::In, v));
  const std::string outputs = convports(Operation::get_ports(Nport::nport_dir::Out, v));
  const std::string label =
      "{" + inputs + "|{" + name + "\\n" + Conditions::to_string(Operation::get_condition(v)) + "}|" + outputs + "}";
  return quote(name) + "[shape=record,fontsize=9,label=" + quote(label) + "];\n";
}

std::string show_dpd(const flat_edge& e) {
  std::string out = quote(Operation::get_name(e.src)) + ":" + quote(field_id(Nport::nport_dir::Out, e.label.src->name)) +
                    " -> " + quote(Operation::get_name(e.dst)) + ":" +
                    quote(field_id(Nport::nport_dir::In, e.label.dst->name)) + "[";
  if (e.label.cls == 0) out += "color=red,";
  out += "fontsize=9,label=" + quote(Conditions::to_string(e.label.cdt)) + "];\n";
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string pt2us(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '.') c = '_';
  return out;
}

std::string convports(const std::vector<Nport::nport>& ports) {
  std::string out = "{";
  bool first = true;
  for (const Nport::nport& p : ports) {
    if (!first) out += "|";
    first = false;
    out += "<" + field_id(p->dir, p->name) + ">" + p->name;
  }
  return out + "}";
}

}  // namespace Dot
