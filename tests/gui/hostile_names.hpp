// Names, descriptions and paths that would run a command if they were ever
// read as Tcl text, or as the text of a binding, where Tk replaces the %
// sequences before Tcl reads it (a "%{" becomes "\{", which ends a braced
// word early). An application made of them, and a walk over every script
// that Tk keeps for later, so that a test can check that no data went into
// one.
//
// Each text runs `exec touch PWNED` if it is ever read as a command: the
// file PWNED in the working directory tells. The file grammar limits where
// such characters get in: names of definitions, references, ports and
// operators are identifiers; library file names (the include string), the
// descriptions (quoted strings, where a double quote may only end the text),
// the paths of the application and of its directories, and the texts of the
// user-code file hold anything else.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/common/tcltk.hpp"

namespace Hostile {

// What a command planted in the texts leaves behind when it runs.
inline const std::string planted = "PWNED";

// The library's name: its file in the libraries directory is this name
// followed by ".cvn".
inline const std::string library = "-%W %{} [exec touch PWNED] {%} $x \\ ;";
// Descriptions. (The file reads a double quote at the end of a quoted
// text, but the writer refuses to store one: it stays out.)
inline const std::string description = "-%W %{} [exec touch PWNED] {%} $x \\ ; end";
// The directory of the application, and the application's file name.
inline const std::string directory = "-%W [exec touch PWNED] {%} $x \\ ; \"q";
inline const std::string file = "a %W [exec touch PWNED] {x} $y \\ ; -z \"q.cvn";
// A text of the user-code file.
inline const std::string code = "-%W %{} [exec touch PWNED] {%} $x \\ ; \" done";

// The algorithm (its main one, "pipe": a sensor a, a function w and an
// actuator e) and the architecture (its main one, "board": operators P1 and
// P2 of definition cpu, medium L of definition link), every description
// hostile. Read from a library, the file makes its own definitions the main
// ones (an application names a library's definitions only through an
// identifier).
inline std::string definitions_text() {
  const std::string d = "\"" + description + "\"";
  return "corvane_version : \"7.0.8\"\n"
         "def sensor acquire :\n ! int s 0 ;\ndescription : " + d + "\n"
         "def algorithm work :\n ? int x 0 ;\n ! int y 0 ;\ndescription : " + d + "\n"
         "def actuator emit :\n ? int v 0 ;\n"
         "def algorithm pipe :\nconditions: true;\nreferences:\n"
         " acquire a @50,100 " + d + " 0;\n work w @200,100 0;\n emit e @350,100 0;\n"
         "dependences:\n strong_precedence_data a.s -> w.x;\n strong_precedence_data w.y -> e.v;\n"
         "code_phases: loopseq;\ndescription : " + d + "\n"
         "def operator cpu :\ngate link l0;\n acquire = 2;\n work = 3;\n emit = 1;\n"
         "code_phases: initseq loopseq endseq;\ndescription : " + d + "\n"
         "def media link :\nsampp;\n int = 0.5;\ndescription : " + d + "\n"
         "def architecture board 600,400:\noperators:\n cpu P1 @100,100;\n cpu P2 @300,100;\n main operator P1;\n"
         "medias:\n link L no_broadcast @200,50;\nconnections:\n P1.l0 L;\n P2.l0 L;\n"
         "description : " + d + "\n"
         "main algorithm pipe;\nmain architecture board;\n";
}

// The user-code file's text: the external editor `code` with the options
// `code`, and the code `code` of each of the definitions in each phase.
inline std::string user_code_text(const std::vector<std::string>& definitions) {
  std::string quoted;
  for (char c : code) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  const std::string q = "\"" + quoted + "\"";
  std::string text = "corvane_version : \"7.0.8\"\n\neditor " + q + " : " + q + ";\n\n";
  for (const auto& d : definitions)
    text += "macro " + d + "\n    processor Default\n        phase init :\n" + q + "\n        phase loop :\n" + q +
            "\n        phase end :\n" + q + "\n\n";
  return text;
}

struct application {
  std::string dir;   // the application's directory, named `directory`
  std::string libs;  // its library directory
  std::string path;  // the application file
  std::string user_code;
};

namespace detail {

inline application place(const std::string& parent, const std::string& name) {
  namespace fs = std::filesystem;
  application a;
  a.dir = (fs::path(parent) / directory).string();
  a.libs = (fs::path(a.dir) / "libs").string();
  fs::create_directories(a.libs);
  a.path = (fs::path(a.dir) / name).string();
  a.user_code = a.path.substr(0, a.path.size() - 4) + ".cvc";
  return a;
}

}  // namespace detail

// Below `parent`, in the directory `directory`: the application `file`,
// whose description is hostile, with an atomic function of its own
// ("local") whose user code is `code`, including the library `library`
// (`definitions_text`, in the directory "libs" there).
inline application write(const std::string& parent) {
  namespace fs = std::filesystem;
  application a = detail::place(parent, file);
  const std::string d = "\"" + description + "\"";
  std::ofstream(fs::path(a.libs) / (library + ".cvn"), std::ios::binary) << definitions_text();
  std::ofstream(a.path, std::ios::binary)
      << "corvane_version : \"7.0.8\"\napplication description : " << d << "\ninclude \"" << library
      << ".cvn\";\ndef algorithm local :\n ? int i 0 ;\n ! int o 0 ;\ndescription : " << d << "\n";
  std::ofstream(a.user_code, std::ios::binary) << user_code_text({"local"});
  return a;
}

// The application that code can be generated from: the generated files
// name the application and the libraries, which must be identifiers; so
// only its directory, its descriptions and its user code are hostile. Below
// `parent`, in the directory `directory`: "app.cvn", holding
// `definitions_text`, and the user code `code` of its function "work".
inline application write_generating(const std::string& parent) {
  application a = detail::place(parent, "app.cvn");
  std::ofstream(a.path, std::ios::binary) << definitions_text();
  std::ofstream(a.user_code, std::ios::binary) << user_code_text({"work"});
  return a;
}

// Every script that Tk keeps to run later, with where it is kept: the
// bindings of every window and of every binding tag they carry, of the tags
// of canvas items and of text ranges, the options of the widgets that hold
// commands, the commands of the menu entries, the window manager's
// protocols, the traces of the global variables and the pending timers.
inline std::vector<std::pair<std::string, std::string>> kept_scripts() {
  std::vector<std::pair<std::string, std::string>> out;
  auto events_of = [&](const std::string& where, const std::vector<Tcltk::arg>& query) {
    for (const auto& event : Tcltk::callv_obj(query).strings()) {
      std::vector<Tcltk::arg> one = query;
      one.emplace_back(event);
      out.emplace_back(where + " " + event, Tcltk::callv(one));
    }
  };
  std::set<std::string> tags_done;
  std::vector<std::string> windows{"."};
  while (!windows.empty()) {
    const std::string w = windows.back();
    windows.pop_back();
    for (const auto& c : Tcltk::children(w)) windows.push_back(c);
    for (const auto& tag : Tcltk::call_list("bindtags", w))
      if (tags_done.insert(tag).second) events_of("bind " + tag, {"bind", tag});
    const std::string cls = Tcltk::widget_class(w);
    if (cls == "Canvas") {
      std::set<std::string> tags;
      for (const auto& item : Tcltk::call_list(w, "find", "all"))
        for (const auto& t : Tcltk::call_list(w, "gettags", item)) tags.insert(t);
      for (const auto& t : tags) events_of(w + " bind " + t, {w, "bind", t});
    }
    if (cls == "Text")
      for (const auto& t : Tcltk::call_list(w, "tag", "names")) events_of(w + " tag bind " + t, {w, "tag", "bind", t});
    for (const auto& spec : Tcltk::call_obj(w, "configure").elements()) {
      const auto parts = spec.strings();
      if (parts.size() == 5 && parts[0].find("command") != std::string::npos)
        out.emplace_back(w + " " + parts[0], parts[4]);
    }
    if (cls == "Menu") {
      const std::string last = Tcltk::call(w, "index", "end");
      if (last != "none")
        for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
          const std::string type = Tcltk::call(w, "type", i);
          if (type != "separator" && type != "tearoff")
            out.emplace_back(w + " entry " + std::to_string(i), Tcltk::call(w, "entrycget", i, "-command"));
        }
    }
    if (Tcltk::call("winfo", "toplevel", w) == w)
      for (const auto& p : Tcltk::call_list("wm", "protocol", w))
        out.emplace_back(w + " protocol " + p, Tcltk::call("wm", "protocol", w, p));
  }
  for (const auto& v : Tcltk::call_list("info", "globals"))
    for (const auto& t : Tcltk::call_obj("trace", "info", "variable", v).elements()) {
      const auto parts = t.strings();
      if (parts.size() == 2) out.emplace_back("trace " + v, parts[1]);
    }
  for (const auto& id : Tcltk::call_list("after", "info")) {
    const auto info = Tcltk::call_list("after", "info", id);
    if (!info.empty()) out.emplace_back("after " + id, info[0]);
  }
  return out;
}

// The scripts of `kept_scripts` that hold the planted command.
inline std::vector<std::string> scripts_with_data() {
  std::vector<std::string> bad;
  for (const auto& [where, text] : kept_scripts())
    if (text.find(planted) != std::string::npos) bad.push_back(where + ": " + text);
  return bad;
}

}  // namespace Hostile
