#include "gencode/applicatifkernel.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/port.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/nport.hpp"
#include "common/regular_file.hpp"
#include "files/cvn_parser_data.hpp"
#include "gencode/cvc_lexer.hpp"
#include "gencode/user_code_lexer.hpp"

namespace Applicatifkernel {

using Types::code_generation_phase;

// ---------------------------------------------------------------------------
// Names

std::string application_name(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::size_t dot = last.find_last_of('.');
  if (dot == std::string::npos) throw Invalid_argument("Applicatifkernel: the file " + file + " has no extension");
  return last.substr(0, dot);
}

std::string directory_name(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = file.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : file.substr(0, end + 1);
}

std::string beside(const std::string& file, const std::string& name) {
  const std::string dir = directory_name(file);
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string cvc_file_name(const std::string& app_file) {
  return beside(app_file, application_name(app_file) + ".cvc");
}

// ---------------------------------------------------------------------------
// The user-code file

std::optional<user_codes> open_cvc_file(const std::string& app_file) {
  const std::string path = cvc_file_name(app_file);
  // Anything but a regular file is refused at once: a FIFO would keep the
  // program waiting, a directory has no text.
  std::optional<std::string> text = Regular_file::read_if_exists(path);
  if (!text) return std::nullopt;
  Parsing::lexbuf buf(std::move(*text));
  try {
    return Cvc_parser::main(Cvc_lexer::token, buf);
  } catch (const Cvc_lexer::Cvc_error& e) {
    throw Error(path, e.line(), e.text());
  } catch (const std::exception&) {
    throw Error(path, buf.line(), "Parse error");
  }
}

std::string quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void generate_file(const std::string& path, const std::string& header,
                   const std::function<void(std::string&)>& body, const std::string& footer) {
  std::string text = header;
  body(text);
  text += footer;
  // Named by the program beside the application: a link found at the name
  // is replaced, never written through.
  Basic::file_write(path, text, Basic::link_policy::replace);
}

namespace {

std::string cvc_header() {
  return "# " + Basic::notice() + "\n" +
         "# The code below is m4 input: generating the macro-executives copies it into the "
         "macro files that m4 expands, where it may run commands. Read a file you did not "
         "write before generating code from it.\n" +
         "corvane_version : \"" + Basic::version_text() + "\"\n";
}

const std::string cvc_footer = "\n# End Of File";

void append_cvc_body(std::string& text, const std::vector<std::pair<std::string, user_code>>& codes) {
  const auto& editor = Cvn_parser_data::editor();
  text += "\neditor \"" + quote(editor.name) + "\" : \"" + quote(editor.command) + "\";";
  for (const auto& [name, code] : codes) {
    if (code.empty()) continue;
    text += "\n\nmacro " + name + " ";
    for (const auto& [type, phases] : code) {
      text += "\n    processor " + type + "\n";
      for (const auto& [phase, body] : phases)
        text += "        phase " + Basic::string_of_code_phase(phase) + " :\n\"" + quote(body) + "\"\n";
    }
  }
}

void write_cvc_file(const std::string& file, const std::string& app_name,
                    const std::vector<std::pair<std::string, user_code>>& codes) {
  generate_file(beside(file, app_name + ".cvc"), cvc_header(),
                [&](std::string& text) { append_cvc_body(text, codes); }, cvc_footer);
}

}  // namespace

std::string cvc_text(const std::vector<std::pair<std::string, user_code>>& codes) {
  std::string text = cvc_header();
  append_cvc_body(text, codes);
  return text + cvc_footer;
}

// ---------------------------------------------------------------------------
// The expander and the application macro files

std::pair<std::string, std::string> read_user_code(const std::string& code, const std::string& def_name,
                                                   const std::string& processor_type, const std::string& phase) {
  Parsing::lexbuf buf(code, 1);
  auto [m4, messages] = User_code_parser::main(buf);
  if (messages.empty()) return {std::move(m4), ""};
  return {std::move(m4), "In function " + def_name + ", in phase " + phase + " of processor " + processor_type +
                             ":\n\n" + messages};
}

const std::vector<std::pair<code_generation_phase, std::string>>& default_phases() {
  static const std::vector<std::pair<code_generation_phase, std::string>> phases{
      {code_generation_phase::Init, ""},
      {code_generation_phase::Loop, "WARNING: empty code for macro $0 in loop phase"},
      {code_generation_phase::End, ""},
  };
  return phases;
}

std::string m4x_text(const std::string& app_name) {
  const std::string& version = Basic::version_text();
  return "divert(-1)\n#\n# " + Basic::notice() + "\n# " + "Corvane " + version +
         " executive macros specific to application " + app_name + "\n#\n#\n# Edit what do you want in this file. " +
         "It is not overwritten by Corvane\n#" + "\ndivert(0)\n\n\ndefine(`dnldnl',``// '')\n" +
         "define(`NOTRACEDEF')\ndefine(`NBITERATIONS',``5'')\n" + "\n\ninclude(`" + app_name + "_cvc.m4x')" +
         "\n\ndivert\n#include <stdio.h> /* for printf */\n" + "divert(-1)\ndivert`'dnl";
}

namespace {

std::string upper_phase(code_generation_phase p) {
  std::string name = Basic::string_of_code_phase(p);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

// The ifelse arguments choosing the code of the phase MGC names.
std::string phase_list(const std::vector<std::pair<code_generation_phase, std::string>>& phases,
                       const std::string& def_name, const std::string& type, std::string& errors) {
  std::string text;
  bool first = true;
  for (const auto& [phase, code] : phases) {
    if (!first) text += ",";
    first = false;
    const std::string name = upper_phase(phase);
    auto [m4, messages] = read_user_code(code, def_name, type, name);
    errors += messages;
    text += "\n         MGC,`" + name + "'," + m4;
  }
  return text;
}

void append_macro(std::string& text, const std::string& app_name, const macro_definition& d, std::string& errors) {
  User_code_lexer::map_ports(d.name, d.inputs, d.outputs, d.inouts, d.params);
  const Types::processor_type* first_default = nullptr;
  std::vector<const Types::processor_type*> typed;
  for (const auto& entry : d.code) {
    if (entry.first == "Default") {
      if (first_default == nullptr) first_default = &entry;
    } else {
      typed.push_back(&entry);
    }
  }
  text += "\ndefine(`" + app_name + "_" + d.name + "',`" + d.name + "')\n";
  text += "define(`" + d.name + "',`ifelse(";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (i > 0) text += ",";
    text += "\n    processorType_,`" + typed[i]->first + "',`ifelse(" +
            phase_list(typed[i]->second, d.name, typed[i]->first, errors) + ")'";
  }
  const std::string default_branch = "\n    processorType_,processorType_,`ifelse(";
  if (first_default != nullptr) {
    if (!typed.empty()) text += ",";
    text += default_branch + phase_list(first_default->second, d.name, "Default", errors) + ")')')\n\n";
  } else if (!typed.empty()) {
    text += ")')";
  } else {
    text += default_branch + phase_list(default_phases(), d.name, "Default", errors) + ")')')\n\n";
  }
}

}  // namespace

std::pair<std::string, std::string> cvcm4x_text(const std::string& app_name,
                                                const std::vector<macro_definition>& defs) {
  std::string text = "divert(-1)\n#\n# " + Basic::notice() + "\n" + "# Corvane " + Basic::version_text() +
                     " executive macros specific to application " + app_name + "\n#\n#\n" +
                     "# WARNING: DO NOT EDIT THIS FILE - it is generated by Corvane\n" + "#\ndivert(0)\n\n";
  std::string errors;
  for (const auto& d : defs) append_macro(text, app_name, d, errors);
  return {std::move(text), std::move(errors)};
}

void generate_m4x_file(const std::string& file, const std::string& app_name) {
  Basic::file_create(beside(file, app_name + ".m4x"), m4x_text(app_name));
}

namespace {

void write_cvcm4x_file(const std::string& file, const std::string& app_name,
                       const std::vector<macro_definition>& defs) {
  const std::pair<std::string, std::string> result = cvcm4x_text(app_name, defs);
  generate_file(beside(file, app_name + "_cvc.m4x"), "", [&](std::string& out) { out += result.first; }, "");
  if (!result.second.empty()) throw Failure(result.second);
}

// The names of ports, in order.
template <class List, class Name>
std::vector<std::string> names_of(const List& ports, Name name) {
  std::vector<std::string> names;
  names.reserve(ports.size());
  for (const auto& p : ports) names.push_back(name(p));
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Batch variant

void generate_cvc_file(const std::string& file, const std::string& app_name) {
  std::vector<std::pair<std::string, user_code>> codes;
  for (const auto& d : Algorithm::get_user_algo_definitions_except_main()) codes.emplace_back(d->name, d->processors);
  write_cvc_file(file, app_name, codes);
}

void generate_cvcm4x_file(const std::string& file, const std::string& app_name) {
  std::vector<macro_definition> defs;
  for (const auto& d : Algorithm::get_user_atomic_algo_definitions()) {
    const auto [ins, outs, inouts] = Port::partition_ports(d->ports);
    const auto port_name = [](const Types::port_ptr& p) { return p->name; };
    defs.push_back({d->name, d->arguments_names, names_of(ins, port_name), names_of(outs, port_name),
                    names_of(inouts, port_name), d->processors});
  }
  write_cvcm4x_file(file, app_name, defs);
}

void generate_applicative_kernel(const std::string& file, bool with_m4x) {
  const std::string app_name = application_name(file);
  if (with_m4x) {
    generate_m4x_file(file, app_name);
    generate_cvcm4x_file(file, app_name);
  } else {
    generate_cvc_file(file, app_name);
  }
}

void set_user_code(const user_codes& codes) {
  for (const auto& [name, code] : codes)
    if (Application::algo_definition_exists("", name)) Application::get_algo_definition("", name)->processors = code;
}

// ---------------------------------------------------------------------------
// Interactive variant

namespace Interactive {

namespace {

// The entries of the user-code table whose definition the application
// holds, by increasing definition id.
std::vector<std::pair<const Definition::definition*, user_code>> table_entries(const Napp::napp& app) {
  std::vector<std::pair<const Definition::definition*, user_code>> entries;
  CodeManager::iter_codes([&](Definition::definition& d, const user_code& code) { entries.emplace_back(&d, code); },
                          app);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first->header.id < b.first->header.id; });
  return entries;
}

}  // namespace

void generate_cvc_file(const std::string& file, const std::string& app_name, const Napp::napp& app) {
  std::vector<std::pair<std::string, user_code>> codes;
  for (auto& [d, code] : table_entries(app)) codes.emplace_back(Definition::get_name(*d), std::move(code));
  write_cvc_file(file, app_name, codes);
}

void generate_cvcm4x_file(const std::string& file, const std::string& app_name, const Napp::napp& app) {
  std::vector<macro_definition> defs;
  for (auto& [d, code] : table_entries(app)) {
    const auto [ins, outs, inouts] = Definition::get_ports(*d);
    const auto port_name = [](const Nport::nport& p) { return Nport::get_name(p); };
    defs.push_back({Definition::get_name(*d), Definition::get_params(*d), names_of(ins, port_name),
                    names_of(outs, port_name), names_of(inouts, port_name), std::move(code)});
  }
  write_cvcm4x_file(file, app_name, defs);
}

void generate_applicative_kernel(const std::string& file, bool with_m4x, const Napp::napp& app) {
  const std::string app_name = application_name(file);
  if (with_m4x) {
    generate_m4x_file(file, app_name);
    generate_cvcm4x_file(file, app_name, app);
  } else {
    generate_cvc_file(file, app_name, app);
  }
}

void set_user_code(const user_codes& codes, const Napp::napp& app) {
  std::unordered_map<std::string, Definition::definition*> own;
  Napp::iter_def(
      [&](Definition::definition& d) {
        if (d.header.lib.empty()) own.emplace(d.header.name, &d);
      },
      app);
  for (const auto& [name, code] : codes)
    if (const auto it = own.find(name); it != own.end()) CodeManager::set_code_of_def(code, *it->second);
}

}  // namespace Interactive

}  // namespace Applicatifkernel
