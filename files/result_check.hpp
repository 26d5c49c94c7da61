// What a saved adequation result must keep to be turned into
// macro-executives: the result of an adequation of its own application, as
// the adequation makes it. A result edited by hand, or damaged, may hold a
// schedule that contradicts its own dependences, lack an operation of the
// application, or carry values along ways the application does not have;
// its executive would then read values no one has written, or never run
// that operation. The reader refuses such a result.
//
// The rules the adequation keeps, and the checks therefore:
//  - a computation runs on an operator, a transfer on a medium that joins
//    every operator it names;
//  - no operation starts before 0, and in a multi-period application none
//    at or past twice the hyper-period: the executive's transient sequence,
//    one hyper-period long, and its loop cannot hold it;
//  - an operation starts once every operation whose dependence it receives
//    has ended; but the value of a Constant, which is there from the start,
//    and the value a Delay stored in the iteration (or hyper-period) before,
//    which its readers take before the Delay stores again: whether a
//    multi-period executive keeps those is the code generation's check
//    (`Latency_adequation_multi::delay_values_not_kept`);
//  - against the application, flattened and (with a hyper-period)
//    unrolled (`against_application`): every computation runs on an
//    operator that has a duration for it, every transfer on a medium that
//    has one for its type; the result holds the operations of the
//    application, each once, and no other, but its Constants, which the
//    adequation replaces with one copy on each operator that reads them;
//    each value goes from its producer to its reader along dependences that
//    stay on one operator or medium from one operation to the next, a
//    transfer crossing from an operator to a medium and back, and the
//    values the computations receive are those the application gives them,
//    under its conditions; a condition tests a value that the application
//    tests, for a value it tests it for; a transfer runs under no condition
//    its reader does not run under.
// The reader itself refuses, as it reads them, an operation or a port line
// written twice and a result cut short before its dependences.
// Each check is linear in the size of the result (the flattening and the
// unrolling of the application, for those against the application, in the
// size of the application), but for the hash tables and the sorting of the
// operations by line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/cvn_parser.hpp"
#include "graphs/adequation_graph.hpp"

namespace Result_check {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// A rule the result breaks: the line it is seen at (0 for the result as a
// whole) and what is wrong, a sentence without its full stop that names
// the result.
struct fault {
  std::int64_t line = 0;
  std::string text;
};

// Where the items of a result were read (`Cvn_parser::finished_result`):
// the line of an operation (its "scheduled:" clause), of its conditions
// (its line under "schedule_conditions", the operation's without one) and
// of a dependence (the operation's it leaves, for a dependence that no line
// gave); the operations in the order of the file. Without lines, an
// operation is at line 0 and the order is by id downward.
class places {
 public:
  places(const adequation_graph& g, const Cvn_parser::result_lines& lines);
  std::int64_t operation(adeq_id id) const;
  std::int64_t conditions(adeq_id id) const;
  std::int64_t dependence(const Adequationtypes::adeq_dependence& d) const;
  const std::vector<adeq_id>& order() const { return order_; }

 private:
  struct ends_hash {
    std::size_t operator()(const Cvn_parser::dependence_line& l) const;
  };
  struct ends_equal {
    bool operator()(const Cvn_parser::dependence_line& a, const Cvn_parser::dependence_line& b) const;
  };
  const Cvn_parser::result_lines& lines_;
  std::vector<adeq_id> order_;
  mutable std::unordered_map<Cvn_parser::dependence_line, std::int64_t, ends_hash, ends_equal> dependences_;
};

// The first computation placed on a medium, transfer placed on an
// operator, or transfer on a medium that does not join every operator it
// names (its operators named by the main architecture's connections).
std::optional<fault> misplaced(const adequation_graph& g, const places& at);

// The first start before 0 or, with a hyper-period h other than 0, at or
// past 2h.
std::optional<fault> start_out_of_bounds(const adequation_graph& g, std::int64_t h, const places& at);

// The first operation ranked after another on its operator that starts
// before it, or at the rank of another there: the executive runs the
// operations of an operator in the order of their ranks (the ranks of a
// result of a single period; a multi-period run's are restored from the
// starts).
std::optional<fault> ranks_against_starts(const adequation_graph& g, const places& at);

// The first operation that starts before the end of an operation it
// depends on (the end: its start and its duration on its operator or
// medium, none when the application gives it none there).
std::optional<fault> consumer_before_producer(const adequation_graph& g, const places& at);

// The first rule of those against the current application that the result
// breaks, at the first line of the file where it shows; none without a
// main algorithm. Operations are known by their names below the main
// algorithm's place, whatever name the result gives that place (the
// program writes "//<main algorithm>/", results written by hand "/main/"),
// the copies of the unrolling by their copy suffixes. A failure of the
// flattening or the unrolling goes through. The application is left as it
// was (its definitions, and the multi-period flag of the adequation, which
// the flattening reads).
std::optional<fault> against_application(const adequation_graph& g, const places& at);

}  // namespace Result_check
