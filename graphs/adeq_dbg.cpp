// Debug texts of the adequation graph.
#include "graphs/adeq_dbg.hpp"

#include <iostream>
#include <string_view>
#include <variant>

#include "application/types_debug.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adeq_dbg {

namespace {

// The texts of the elements joined with the separator.
template <class Range, class F>
std::string join(const Range& l, std::string_view separator, F text) {
  std::string out;
  bool first = true;
  for (const auto& x : l) {
    // The separator goes before each element but the first, so an empty range gives an empty text
    // and a single element stands alone. Ids 3 and 7 joined with "; " come out as "[3]; [7]". An
    // element whose text is empty still gets its separator.
    if (!first) out += separator;
    first = false;
    out += text(x);
  }
  return out;
}

// The field functions further down look the operation up anew through here on each call, so an id
// that the graph does not hold is dealt with by operation_get, not by them.
const Adequationtypes::adeq_operation& fetch(const adequation_graph& g, adeq_id id) {
  return Adequation_spec::operation_get(g, id);
}

// Printf::sprintf is not the C function: it is given a 64-bit integer for %d and std::string
// objects for %s, which the C one would not accept.
std::string decimal(std::int64_t n) { return Printf::sprintf("%d", n); }
// Two decimals, so 1.5 reads "1.50", and times that differ by less than a hundredth can read the
// same.
std::string fixed2(double x) { return Printf::sprintf("%.2f", x); }

}  // namespace

// ===========================================================================
// Values

std::string string_adeq_id(adeq_id id) { return Printf::sprintf("[%d]", id); }

// One overload for each container that holds ids, all with the same text. string_adeq_id is passed
// to join by its bare name, as are string_opr, string_expr, string_port and others below; giving
// such a function an overload would leave join unable to deduce its parameter F.
std::string string_adeq_ids(const std::vector<adeq_id>& ids) { return join(ids, "; ", string_adeq_id); }
std::string string_adeq_ids(const Adequationtypes::id_list& ids) { return join(ids, "; ", string_adeq_id); }
std::string string_adeq_ids(const Persistent::frozen_vector<adeq_id>& ids) {
  return join(ids, "; ", string_adeq_id);
}

// An absent value becomes an empty text, the convention of the string_opt_ functions here.
std::string string_opt_adeq_id(const std::optional<adeq_id>& id) { return id ? string_adeq_id(*id) : ""; }

// The reference is followed without a test, here and in string_med, so it must not be null.
std::string string_opr(const Types::operator_reference_ptr& r) { return r->name; }
std::string string_med(const Types::medium_reference_ptr& r) { return r->name; }
std::string string_oprs(const std::vector<Types::operator_reference_ptr>& l) { return join(l, "; ", string_opr); }
std::string string_meds(const std::vector<Types::medium_reference_ptr>& l) { return join(l, "; ", string_med); }
std::string string_opt_opr(const std::optional<Types::operator_reference_ptr>& r) {
  return r ? string_opr(*r) : "";
}
std::string string_opt_med(const std::optional<Types::medium_reference_ptr>& r) {
  return r ? string_med(*r) : "";
}

std::string string_opr_class(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return string_opr(o->ref);
  // Operator was ruled out above, so the variant must hold a Medium. An alternative added to
  // operator_class would compile here but throw std::bad_variant_access when printed.
  return string_med(std::get<Types::Medium>(r).ref);
}
std::string string_opt_opr_class(const std::optional<Types::operator_class>& r) {
  return r ? string_opr_class(*r) : "";
}

std::string string_bin_opr(const Symbolic::bin_op& op) {
  // The operation is recognised by comparison with the four known ones. Another one yields a
  // blank, so string_expr would write "(a)   (b)" for it, with the operands still readable.
  for (const Symbolic::bin_op* known : {&Symbolic::add_op, &Symbolic::sub_op, &Symbolic::mul_op, &Symbolic::div_op})
    if (op == *known) return std::string(known->symbol);
  return " ";
}

std::string string_un_opr(const Symbolic::un_op& op) {
  if (op == Symbolic::neg_op) return "-";
  // The ceiling is shown as a percent sign, so string_expr writes "%(x)" for the ceiling of x; it
  // does not stand for a remainder.
  if (op == Symbolic::ceil_op) return "%";
  return " ";
}

// Each operand of a binary or unary node gets its own parentheses, even a plain variable, so no
// operator precedence has to be known. With "+" as the symbol of add_op, the sum of a and the
// negation of b reads "(a) + (-(b))".
std::string string_expr(const Symbolic::expression& e) {
  // Pieces still to write, the next one last: an expression to expand or a
  // text to copy. Expanding pushes the pieces of a node in reverse order, so
  // the text comes out left to right whatever the depth.
  using piece = std::variant<Symbolic::expression, std::string>;
  std::vector<piece> todo{e};
  std::string out;
  while (!todo.empty()) {
    piece p = std::move(todo.back());
    todo.pop_back();
    if (auto* text = std::get_if<std::string>(&p)) {
      out += *text;
      continue;
    }
    const Symbolic::expression x = std::get<Symbolic::expression>(std::move(p));
    if (const auto* v = x.get_if<Symbolic::Var>()) {
      out += v->name;
    } else if (const auto* f = x.get_if<Symbolic::Float>()) {
      out += fixed2(f->value);
    } else if (const auto* s = x.get_if<Symbolic::String>()) {
      out += s->text;
    } else if (const auto* b = x.get_if<Symbolic::Binop>()) {
      // Last written, first pushed: the pops then give the opening parenthesis, the left operand,
      // the symbol between its parentheses, the right operand and the closing parenthesis.
      todo.emplace_back(std::string(")"));
      todo.emplace_back(b->right);
      todo.emplace_back(") " + string_bin_opr(b->op) + " (");
      todo.emplace_back(b->left);
      todo.emplace_back(std::string("("));
    } else if (const auto* u = x.get_if<Symbolic::Unop>()) {
      todo.emplace_back(std::string(")"));
      todo.emplace_back(u->operand);
      todo.emplace_back(string_un_opr(u->op) + "(");
    } else if (const auto* l = x.get_if<Symbolic::List>()) {
      // The index is unsigned, so it is tested before it is decremented; an empty list pushes
      // nothing. For three elements the pushes are e2, separator, e1, separator, e0, which pop as
      // "e0;  e1;  e2". No brackets are written, so a nested list runs into the one around it.
      for (std::size_t i = l->elements.size(); i-- > 0;) {
        todo.emplace_back(l->elements[i]);
        if (i > 0) todo.emplace_back(std::string(";  "));
      }
    } else if (const auto* c = x.get_if<Symbolic::Card>()) {
      // Only the operand is written, with no mark for the Card node, so its text equals that of
      // the bare operand.
      todo.emplace_back(c->operand);
    }
  }
  return out;
}

// The separator has two blanks after the semicolon, the same as between the elements of a List in
// string_expr, where the other lists here use one.
std::string string_exprs(const std::vector<Symbolic::expression>& l) { return join(l, ";  ", string_expr); }
std::string string_exprs(const Persistent::frozen_vector<Symbolic::expression>& l) {
  return join(l, ";  ", string_expr);
}

// Reads "[4].o" for port o of operation 4; the port pointer must not be null.
std::string string_data(const adeq_data& d) { return Printf::sprintf("%s.%s", string_adeq_id(d.opn), d.port->name); }
std::string string_datas(const std::vector<adeq_data>& l) { return join(l, "; ", string_data); }
std::string string_opt_data(const std::optional<adeq_data>& d) { return d ? string_data(*d) : ""; }

std::string string_cond(const data_condition& c) {
  return Printf::sprintf("(%s = %d)", string_data(c.first), c.second);
}
std::string string_conds(const std::vector<data_condition>& l) { return join(l, "; ", string_cond); }

std::string string_opt_cond(const adeq_condition& c) {
  // A condition is written only when both its variable and its value are present; with either one
  // missing the text is empty.
  if (!c.variable || !c.value) return "";
  return string_cond({*c.variable, *c.value});
}
// Empty conditions still count as elements for join, so a list of two of them reads "; " and not
// an empty text.
std::string string_opt_conds(const Adequationtypes::adeq_conditions& l) { return join(l, "; ", string_opt_cond); }

std::string string_communication_class(const Adequationtypes::communication_class& c) {
  using namespace Adequationtypes;
  // There is one overload for each alternative and no catch-all, so std::visit refuses to compile
  // when communication_class gains an alternative until its text is added here.
  struct visitor {
    std::string operator()(const Write& x) const {
      return Printf::sprintf("Write(%s, %s)", string_data(x.data), string_opr(x.opr));
    }
    std::string operator()(const Read& x) const {
      return Printf::sprintf("Read(%s, %s)", string_data(x.data), string_opr(x.opr));
    }
    std::string operator()(const Transfer&) const { return "Transfer"; }
    std::string operator()(const Send& x) const {
      return Printf::sprintf("Send(%s, %s, %s)", string_data(x.data), string_opr(x.sender), string_oprs(x.receivers));
    }
    std::string operator()(const Receive& x) const {
      // The third field is the whole list of receivers and the fourth is a single receiver.
      // Receivers are split by "; " and fields by ", ", so the list stays distinct:
      // "Receive([4].o, p, q; r, q)".
      return Printf::sprintf("Receive(%s, %s, %s, %s)", string_data(x.data), string_opr(x.sender),
                             string_oprs(x.receivers), string_opr(x.receiver));
    }
    std::string operator()(const Send_Synchro& x) const {
      return Printf::sprintf("Send_Synchro(%s, %s)", string_opr(x.sender), string_opr(x.receiver));
    }
    std::string operator()(const Receive_Synchro& x) const {
      return Printf::sprintf("Receive_Synchro(%s, %s)", string_opr(x.sender), string_opr(x.receiver));
    }
    // A synchronisation joins one operator to one other: its third field is
    // a single operator, printed as a list of one.
    std::string operator()(const Sync& x) const {
      return Printf::sprintf("Sync(%s, %s, %s, %s)", string_data(x.data), string_opr(x.a), string_opr(x.b),
                             string_opr(x.executing));
    }
  };
  return std::visit(visitor{}, c);
}

std::string string_algorithm_class(const Types::algorithm_class& c) {
  // A Delay is caught here so that both bounds of its range are written by string_expr; the other
  // classes take their text from Types_debug.
  if (const auto* d = std::get_if<Types::Delay>(&c))
    return Printf::sprintf("Delay (%s, %s)", string_expr(d->range.first), string_expr(d->range.second));
  return Types_debug::string_of_algorithm_class(c);
}

std::string string_operation_class(const Adequationtypes::operation_class& c) {
  using namespace Adequationtypes;
  // As for communications, each alternative needs its own overload or the visit does not compile.
  struct visitor {
    std::string operator()(const Timer&) const { return "Timer"; }
    std::string operator()(const Calcul& x) const {
      return Printf::sprintf("Calcul (%s, %s, %s)", string_algorithm_class(x.algo_class), x.library, x.name);
    }
    // No "Communication" prefix is added: the text starts directly with the kind, such as "Send("
    // or "Transfer".
    std::string operator()(const Communication& x) const { return string_communication_class(x.comm); }
    std::string operator()(const Wait_Operator& x) const {
      return Printf::sprintf("Wait_Operator(%s, %.2f, %.2f)", string_opr(x.opr), x.first_time, x.second_time);
    }
    std::string operator()(const Wait_Medium& x) const {
      return Printf::sprintf("Wait_Medium(%s, %.2f, %.2f)", string_med(x.medium), x.first_time, x.second_time);
    }
  };
  return std::visit(visitor{}, c);
}

std::string string_port_dirc(Types::direction d) {
  // The switch has no default, so compilers that check enumerations can warn when an enumerator is
  // added. The empty text after it serves a value outside the enumeration; the other enumeration
  // functions below follow the same pattern.
  switch (d) {
    case Types::direction::In: return "In";
    case Types::direction::Out: return "Out";
    case Types::direction::InOut: return "InOut";
  }
  return "";
}

std::string string_port_class(Types::port_class c) {
  // Some labels are shorter than their enumerators: "Data", "Pred" and "Cond_Sync".
  switch (c) {
    case Types::port_class::Data_Port: return "Data";
    case Types::port_class::Precedence_Port: return "Pred";
    case Types::port_class::Delay_Buffer: return "Delay_Buffer";
    case Types::port_class::Delay_Port: return "Delay_Port";
    case Types::port_class::Condition_Synchro: return "Cond_Sync";
  }
  return "";
}

std::string string_port(const Types::int_port_ptr& p) {
  const std::string m = margin(2);
  // The line feed comes first and none ends the text, so string_ports can join with an empty
  // separator and still start each port on its own line. Within the line, a tab and the two-blank
  // margin part the fields.
  return "\n" + m + Printf::sprintf("name = %s", p->name) + "\t" + m +
         Printf::sprintf("direction = %s ", string_port_dirc(p->dir)) + "\t" + m +
         Printf::sprintf("type = %s", p->type_name) + "\t" + m + Printf::sprintf("dim = %d", p->dim) + "\t" + m +
         Printf::sprintf("class = %s", string_port_class(p->cls)) + "\t" + m +
         Printf::sprintf("order = %d", p->order) + "\t" + m + Printf::sprintf("period = %d", p->period) + "\t";
}

std::string string_ports(const std::vector<Types::int_port_ptr>& l) { return join(l, "", string_port); }
std::string string_ports(const Persistent::frozen_vector<Types::int_port_ptr>& l) {
  return join(l, "", string_port);
}

std::string string_edge(const std::optional<std::int64_t>& condition_edge) {
  // An edge without a condition value reads "Data", one with the value 1 reads "Cond(1)".
  return condition_edge ? Printf::sprintf("Cond(%d)", *condition_edge) : "Data";
}

std::string string_dpd_class(const Adequationtypes::adeq_dependence_class& c) {
  // Starting from the Data text gives a kind outside the enumeration something to print. Each
  // format must keep exactly one %s, since the single call below fills whichever was chosen.
  const char* format = "(%s, Data)";
  switch (c.kind) {
    case Types::dependence_class::Strong_Precedence_Data: format = "(%s, S-Data)"; break;
    case Types::dependence_class::Precedence: format = "(%s, Pred)"; break;
    case Types::dependence_class::Iterate: format = "(%s, Iterate)"; break;
    case Types::dependence_class::Weak_Precedence_Data: format = "(%s, W-Data)"; break;
    case Types::dependence_class::Data: format = "(%s, Data)"; break;
  }
  // The first word tells whether the edge is conditional, the second the kind of dependence: a
  // Precedence on condition value 2 reads "(Cond(2), Pred)", a plain data edge "(Data, Data)".
  return Printf::sprintf(format, string_edge(c.condition_edge));
}

std::string string_dpd(const adeq_dependence& d) {
  // The line feed is part of the text, which is why string_dpds joins with an empty separator. An
  // unconditional dependence ends with a bare "& ", as in "[1] & o & [2] & i & (Data, Data) & ".
  return Printf::sprintf("%s & %s & %s & %s & %s & %s\n", string_adeq_id(d.source), d.source_port->name,
                         string_adeq_id(d.destination), d.destination_port->name, string_dpd_class(d.cls),
                         string_opt_conds(d.conditions));
}

std::string string_dpds(const Adequationtypes::dependence_list& l) { return join(l, "", string_dpd); }

std::string string_origin(const Adequationtypes::origin& o) {
  using Adequationtypes::origin_kind;
  // Only the kind of the origin is read.
  switch (o.kind) {
    case origin_kind::Ihm: return "Ihm";
    case origin_kind::Condition_In: return "Condition_In";
    case origin_kind::Condition_Out: return "Condition_Out";
    case origin_kind::Explode: return "Explode";
    case origin_kind::Implode: return "Implode";
    case origin_kind::Synchro_Constant: return "Synchro_Constant";
    case origin_kind::Diffuse: return "Diffuse";
    case origin_kind::Iterate: return "Iterate";
    case origin_kind::Fork: return "Fork";
    case origin_kind::Join: return "Join";
    case origin_kind::Wait: return "Wait";
  }
  return "";
}

std::string string_phase(Types::code_generation_phase p) {
  switch (p) {
    case Types::code_generation_phase::Init: return "Init";
    case Types::code_generation_phase::Trans: return "Trans";
    case Types::code_generation_phase::Loop: return "Loop";
    case Types::code_generation_phase::End: return "End";
  }
  return "";
}

// A negative count is taken as zero; cast directly to std::size_t it would become a huge length
// and the string constructor would throw.
std::string margin(std::int64_t n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' '); }

// ===========================================================================
// Fields

std::string string_opn_path(const adequation_graph& g, adeq_id id) {
  // The lambda returns each name as it is, because join requires a text function. The names "a"
  // and "b" give "a/b", with no leading slash.
  return join(fetch(g, id).t_opn_path, "/", [](const std::string& s) { return s; });
}
std::string string_opn_class(const adequation_graph& g, adeq_id id) {
  return string_operation_class(fetch(g, id).t_opn_class);
}
std::string string_opn_args(const adequation_graph& g, adeq_id id) {
  return string_exprs(fetch(g, id).t_opn_arguments_values);
}
std::string string_opn_ports(const adequation_graph& g, adeq_id id) { return string_ports(fetch(g, id).t_opn_ports); }
std::string string_opn_pred_dpds(const adequation_graph& g, adeq_id id) {
  return string_dpds(fetch(g, id).t_opn_pred_dependences);
}
std::string string_opn_succ_dpds(const adequation_graph& g, adeq_id id) {
  return string_dpds(fetch(g, id).t_opn_succ_dependences);
}
std::string string_opn_pred_opns(const adequation_graph& g, adeq_id id) {
  return string_adeq_ids(fetch(g, id).t_opn_predecessors);
}
std::string string_opn_succ_opns(const adequation_graph& g, adeq_id id) {
  return string_adeq_ids(fetch(g, id).t_opn_successors);
}
std::string string_opn_conds(const adequation_graph& g, adeq_id id) {
  return string_opt_conds(fetch(g, id).t_opn_conditions);
}
std::string string_opn_period(const adequation_graph& g, adeq_id id) { return decimal(fetch(g, id).t_opn_period); }
std::string string_opn_copied(const adequation_graph& g, adeq_id id) {
  const auto& copied = fetch(g, id).t_opn_copied;
  // An empty text means no value, which keeps it apart from a value of 0.
  return copied ? decimal(*copied) : "";
}
std::string string_opn_copy_index(const adequation_graph& g, adeq_id id) {
  return decimal(fetch(g, id).t_opn_copy_index);
}
std::string string_opn_cnd_opns(const adequation_graph& g, adeq_id id) {
  return string_adeq_ids(fetch(g, id).t_opn_cnd_opns);
}
std::string string_opn_req_opns(const adequation_graph& g, adeq_id id) {
  return string_adeq_ids(fetch(g, id).t_opn_req_opns);
}
std::string string_opn_opr(const adequation_graph& g, adeq_id id) {
  return string_opt_opr_class(fetch(g, id).t_opn_operator);
}
std::string string_opn_rank(const adequation_graph& g, adeq_id id) { return decimal(fetch(g, id).t_opn_rank); }
std::string string_opn_esfs(const adequation_graph& g, adeq_id id) { return fixed2(fetch(g, id).t_opn_esfs); }
std::string string_opn_eefs(const adequation_graph& g, adeq_id id) {
  const auto& eefs = fetch(g, id).t_opn_eefs;
  return eefs ? fixed2(*eefs) : "";
}
std::string string_opn_last_sched_opn(const adequation_graph& g, adeq_id id) {
  return string_opt_adeq_id(fetch(g, id).t_opn_last_sched_opn);
}
std::string string_opn_status(const adequation_graph& g, adeq_id id) {
  return fetch(g, id).t_opn_status ? "true" : "false";
}
std::string string_opn_origin(const adequation_graph& g, adeq_id id) { return string_origin(fetch(g, id).t_opn_origin); }
std::string string_opn_group(const adequation_graph& g, adeq_id id) { return fetch(g, id).t_opn_group; }
std::string string_opn_alglib(const adequation_graph& g, adeq_id id) { return fetch(g, id).t_opn_alglib; }
std::string string_opn_algname(const adequation_graph& g, adeq_id id) { return fetch(g, id).t_opn_algname; }
std::string string_opn_adeq_order(const adequation_graph& g, adeq_id id) {
  return decimal(fetch(g, id).t_opn_adeq_order);
}
std::string string_opn_in_trans(const adequation_graph& g, adeq_id id) {
  const auto& in_trans = fetch(g, id).t_opn_in_trans;
  // There are three outcomes: empty when nothing is set, else "true" or "false". The presence test
  // must come first, and the value must be read through the dereference, as the optional itself
  // only tells whether it is set.
  if (!in_trans) return "";
  return *in_trans ? "true" : "false";
}
std::string string_opn_phase(const adequation_graph& g, adeq_id id) {
  // Phases appear in the order in which the operation stores them.
  return join(fetch(g, id).t_opn_code_phases, "; ", string_phase);
}

// ===========================================================================
// Dumps

std::string string_adeq_operation(const adequation_graph& g, adeq_id id) {
  // The dump shows a selection of the fields; the others have their own functions above. Labels
  // are padded to one width so that the equals signs line up.
  std::string out = Printf::sprintf("opn_id     = %s\n", string_adeq_id(id));
  out += Printf::sprintf("path       = %s\n", string_opn_path(g, id));
  out += Printf::sprintf("class      = %s\n", string_opn_class(g, id));
  out += Printf::sprintf("args       = %s\n", string_opn_args(g, id));
  // The dependences start on the line below the label. Each already ends with a line feed, so the
  // one in this format leaves a blank line after the list.
  out += Printf::sprintf("Pred_dpds  = \n%s\n", string_opn_pred_dpds(g, id));
  out += Printf::sprintf("Succ_dpds  = \n%s\n", string_opn_succ_dpds(g, id));
  return out;
}

std::string string_adeq_operations(const adequation_graph& g) {
  std::string out =
      "\n======== ======== =============== ======== ========\n"
      "======== ======== Adeq Operations ======== ========\n"
      "======== ======== =============== ======== ========\n";
  // Operations come in the iteration order of the graph's container. Each is printed from its id,
  // which string_adeq_operation looks up again, so the keys here must be ids that operation_get
  // can find.
  for (const auto [id, op] : g.operations) {
    out += "\n";
    out += string_adeq_operation(g, id);
    out += "\n======== ========  ======== ========\n";
  }
  return out;
}

void print_adeq_graph(std::ostream* out, const adequation_graph& g) {
  // A null stream pointer selects standard output. The whole dump is built as one string before
  // anything is written, so a large graph needs memory for its full text.
  Utils::os(out != nullptr ? *out : std::cout, string_adeq_operations(g));
}

}  // namespace Adeq_dbg
