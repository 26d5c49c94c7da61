/*
 * Collects the messages that checks register and turns them into one exception whose reports can
 * be printed. A message goes into a shared flat list together with its context; raise_all empties
 * that list, groups neighbouring entries of one context into reports and throws them. Printing
 * then runs from the list of reports down to the single message, each level handing pieces of text
 * to an abstract printer. The headline of a report is built from the context's descriptor when it
 * is printed, not when the context is opened. Contexts must come from create_error_ctx, because
 * the grouping compares their ids and nothing else.
 */
#include "files/error.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/definition.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Error {

namespace {

// One registered message with its own copy of the context, so the list stays flat and the order of
// registration is the only structure raise_all has to work from.
struct entry {
  error_ctx ctx;
  location_opt loc;
  message msg;
};

// Oldest first.
std::vector<entry>& registry() {
  // Constructed on the first call, so the list exists even if something registers during static
  // initialisation.
  static std::vector<entry> r;
  return r;
}

// Every context draws its id from this one counter. Context equality looks at the id only, so a
// second counter could hand out an id already in use and raise_all would merge the messages of two
// different contexts.
Utils::Id_counter& ctx_counter() {
  static Utils::Id_counter c = Utils::create();
  return c;
}

// Library "lib" and name "f" give "lib/f"; an empty library gives just "f", without a leading
// slash.
std::string qualified(const std::string& library, const std::string& name) {
  return library.empty() ? name : library + "/" + name;
}

// An end without a reference name is a port of the definition itself and prints bare; ("r", "o")
// prints as "r.o".
std::string string_of_end(const dpd_end& e) { return e.first ? *e.first + "." + e.second : e.second; }

// "s -> t in definition f" (the last piece translated).
std::string dependence_text(const std::string& source, const std::string& destination, const def_name& def) {
  // Only the "in definition %s" part goes through translation, so a translation must keep its %s;
  // the ends and the arrow are fixed text.
  return source + " -> " + destination + " " + Printf::sprintf(I18n::ftransl("in definition %s"), def.fq_name);
}

std::string dependence_text(const Basictypes::dependence& d, const def_name& def) {
  return dependence_text(string_of_data(d.src, d.label.src), string_of_data(d.dst, d.label.dst), def);
}

// A string printer, for the text of a Corvane_error.
class string_printer : public err_printer {
 public:
  // Keeps a reference to the caller's string, which therefore has to outlive the printer.
  explicit string_printer(std::string& out) : out_(out) {}
  void clear_screen() override { out_.clear(); }
  void print(const std::string& text) override { out_ += text; }

 private:
  std::string& out_;
};

}  // namespace

def_name::def_name(const Definition::definition& d) : fq_name(Definition::get_fq_name(d)) {}

// The text is built anew from the reports on each call and includes the closing newline that
// print_all adds.
std::string Corvane_error::message() const {
  std::string out;
  string_printer p(out);
  print_all(p, reports_);
  return out;
}

// ---------------------------------------------------------------------------
// Registration

error_ctx create_error_ctx(error_desc desc) { return error_ctx{ctx_counter()(), std::move(desc)}; }

// The context is copied, not moved, because a check registers several messages with the same one.
// Those messages must follow each other without entries of another context between them to end up
// in one report.
void register_(const error_ctx& ctx, location_opt loc, message msg) {
  registry().push_back(entry{ctx, std::move(loc), std::move(msg)});
}

void register_(const error_ctx& ctx, message msg) { register_(ctx, std::nullopt, std::move(msg)); }

void raise_all() {
  // The entries are taken out and the registry is emptied before anything is thrown, so a caller
  // that catches the error starts its next check with an empty list.
  std::vector<entry> entries = std::move(registry());
  registry().clear();
  if (entries.empty()) return;
  std::vector<error_report> reports;
  for (entry& e : entries) {
    // A report is opened when the id differs from that of the last report: entries with ids 5, 5,
    // 6 give two reports, with two messages and one. The context is moved out only after the
    // comparison has read it, and the location and message are separate members, still intact for
    // the line below.
    if (reports.empty() || !(reports.back().ctx == e.ctx)) reports.push_back(error_report{std::move(e.ctx), {}});
    reports.back().messages.emplace_back(std::move(e.loc), std::move(e.msg));
  }
  throw Corvane_error(std::move(reports));
}

void clear_all() { registry().clear(); }

bool errors_ocurred() { return !registry().empty(); }

// ---------------------------------------------------------------------------
// Headlines

std::string string_of_desc(const error_desc& desc) {
  // Begins with the quote that closes the name printed just before it, so it fits only headlines
  // that end in an open quoted value. Headlines ending in other words spell out their whole
  // ending.
  const std::string reasons = "' for the following reasons:\n\n";
  return std::visit(
      [&](const auto& d) -> std::string {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, Add_reference_list>) {
          return "The list of references you specified cannot be created for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Add_port_list>) {
          return "The list of ports you specified cannot be created for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Add_condition_list>) {
          return "The list of conditions you specified cannot be created for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Add_definition_list>) {
          return "The list of definitions you specified cannot be created for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Legacy_action>) {
          return "The action you requested is not possible for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Parse>) {
          return "parse error\n\n";
        } else if constexpr (std::is_same_v<D, Lexing>) {
          return "lexing error\n\n";
        } else if constexpr (std::is_same_v<D, Add_reference>) {
          return "Reference " + Reference::get_name(d.reference) + " was not added to definition '" +
                 d.definition.fq_name + reasons;
        } else if constexpr (std::is_same_v<D, Add_new_reference>) {
          return "Reference '" + d.reference + "' on definition '" + d.called.fq_name +
                 "' was not added to definition '" + d.container.fq_name + reasons;
        } else if constexpr (std::is_same_v<D, Remove_reference>) {
          return "Reference '" + Reference::get_name(d.reference) + "' was not removed from definition '" +
                 d.definition.fq_name + reasons;
        } else if constexpr (std::is_same_v<D, Add_new_port>) {
          return "Port '" + d.port + "' was not added to definition '" + d.definition.fq_name + reasons;
        } else if constexpr (std::is_same_v<D, Remove_port>) {
          return "Port '" + d.port->name + "' has not been removed from definition '" + d.definition.fq_name + reasons;
        } else if constexpr (std::is_same_v<D, Add_dependence>) {
          return get_add_dpd_error_msg(d.dependence, d.definition);
        } else if constexpr (std::is_same_v<D, Build_dependence>) {
          // The empty extra text still leaves the space that precedes it, so this headline ends in
          // a space and a newline.
          return get_build_dpd_error_msg(d.source, d.destination, d.definition, "");
        } else if constexpr (std::is_same_v<D, Add_condition>) {
          // Port "n" with value 3 reads 'n = 3': the quote opened before the port is closed by the
          // shared ending, after the value.
          return "You cannot add the condition '" + d.port + " = " + std::to_string(d.value) + reasons;
        } else if constexpr (std::is_same_v<D, Add_new_definition>) {
          return "You cannot add the definition '" + d.name + reasons;
        } else if constexpr (std::is_same_v<D, Set_as_main>) {
          return "Definition '" + d.definition.fq_name +
                 "' cannot be set as the main definition for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Set_as_main_by_name>) {
          return "Definition '" + qualified(d.library, d.name) +
                 "' cannot be set as the main definition for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Set_def_name>) {
          return "The name of definition '" + d.definition.fq_name + "' cannot be set to '" + d.new_name + reasons;
        } else if constexpr (std::is_same_v<D, Set_def_params>) {
          return "The params of definition '" + d.definition.fq_name +
                 "' cannot be changed for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Set_duration_for_def>) {
          return "You cannot give a duration for definition '" + d.definition.fq_name + "' on operator '" +
                 qualified(d.operator_library, d.operator_name) + "' for the followong reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Set_durations_for_def>) {
          return "The list of durations you specified for definition '" + d.definition.fq_name +
                 "' is not valid for the following reasons:\n\n";
        } else if constexpr (std::is_same_v<D, Check_definition>) {
          return "The following errors occured while checking definition '" + d.definition.fq_name + "':\n\n";
        } else if constexpr (std::is_same_v<D, Set_reference_name>) {
          return "You cannot change the name of reference '" + Reference::get_name(d.reference) + "' to '" +
                 d.new_name + reasons;
        } else if constexpr (std::is_same_v<D, Set_reference_args>) {
          return "You cannot change the arguments of reference '" + Reference::get_name(d.reference) + "' to '" +
                 Symbolic::string_of_expression_list(d.args) + reasons;
        } else if constexpr (std::is_same_v<D, Set_reference_abstract>) {
          return "You cannot set reference '" + Reference::get_name(d.reference) +
                 "' abstract for the following reasons:\n\n";
        } else {
          // The last branch accepts one type only, so adding an alternative to error_desc without
          // a headline here fails to compile.
          static_assert(std::is_same_v<D, Set_port_name>);
          return "You cannot change the name of port '" + d.port->name + "' to '" + d.new_name + reasons;
        }
      },
      desc);
}

// ---------------------------------------------------------------------------
// Printing

void print_desc(err_printer& p, const error_desc& d) { p.print(string_of_desc(d)); }

void print_ctx(err_printer& p, const error_ctx& c) { print_desc(p, c.desc); }

// Prints no space of its own before the parenthesis; print_msg has already written one after the
// number, which also separates number and message when there is no location.
void print_loc(err_printer& p, const location_opt& loc) {
  if (!loc) return;
  p.print("(");
  p.print(loc->text);
  p.print(", ");
  p.print(std::to_string(loc->start));
  p.print(", ");
  p.print(std::to_string(loc->end));
  p.print(")");
}

void print_msg(err_printer& p, std::int64_t number, const location_opt& loc, const message& m) {
  p.print(I18n::transl("Error"));
  p.print(" #");
  p.print(std::to_string(number));
  p.print(" ");
  print_loc(p, loc);
  p.print(string_of_message(m));
  p.print("\n");
}

void print_error(err_printer& p, const error_report& r) {
  print_ctx(p, r.ctx);
  // Numbering restarts at 1 in each report, so a number identifies a message only together with
  // its headline.
  std::int64_t n = 1;
  for (const auto& [loc, m] : r.messages) print_msg(p, n++, loc, m);
}

// The closing newline is printed even for an empty list of reports.
void print_all(err_printer& p, const std::vector<error_report>& reports) {
  for (const error_report& r : reports) print_error(p, r);
  p.print("\n");
}

void print_wng(err_printer& p, std::int64_t number, const message& m) {
  p.print("#");
  p.print(std::to_string(number));
  p.print(" ");
  p.print(string_of_message(m));
  p.print("\n");
}

void print_warnings(err_printer& p, const std::vector<message>& warnings) {
  std::int64_t n = 1;
  for (const message& m : warnings) print_wng(p, n++, m);
}

// ---------------------------------------------------------------------------
// Dependence texts

std::string string_of_data(const vertex& v, const Nport::nport& p) {
  // A vertex that is not a call stands for the definition itself, so its port has no reference
  // name to put in front.
  return v.is_call() ? Reference::get_name(v) + "." + p->name : p->name;
}

std::string get_add_dpd_error_msg(const Basictypes::dependence& d, const def_name& def) {
  return I18n::transl("Error on dependence") + " " + dependence_text(d, def) + "\n";
}

// Works from names as typed instead of vertices and ports, so it can describe a dependence that
// could not be built. The extra text stays on the same line, before the newline.
std::string get_build_dpd_error_msg(const dpd_end& source, const dpd_end& destination, const def_name& def,
                                    const std::string& extra) {
  return I18n::transl("Error on dependence") + " " +
         dependence_text(string_of_end(source), string_of_end(destination), def) + " " + extra + "\n";
}

// Unlike in the build message, the extra text comes after the newline and gets none added behind
// it.
std::string get_dpd_warning_msg(const Basictypes::dependence& d, const def_name& def, const std::string& extra) {
  return I18n::transl("Warning on dependence") + " " + dependence_text(d, def) + "\n" + extra;
}

// ---------------------------------------------------------------------------
// Legacy code

void raise_legacy(const std::string& text) {
  // Goes through the registry instead of throwing directly, so messages still pending there are
  // raised in the same error, ahead of this one.
  register_(create_error_ctx(Legacy_action{}), std::nullopt, text);
  // raise_all is not declared noreturn, since it returns on an empty registry; the throw after it
  // keeps this function's own noreturn promise on every path.
  raise_all();
  // raise_all raises, since something was just registered.
  throw Corvane_error({});
}

}  // namespace Error
