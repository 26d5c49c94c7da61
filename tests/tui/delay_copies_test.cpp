// The copies of a Delay in a multi-period application: the adequation
// unrolls a Delay of period p over the hyper-period into H/p copies that
// all keep its name, one memory in the generated code. Saved with the
// result, they read back as the same copies of the same Delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/schedule.hpp"
#include "gui/schedule_of.hpp"
#include "tui_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Periods 10 and 30: the Delay m of period 10 has three copies, the Delay
// n_1 of period 30 none (its name looks like a copy's, but is its own).
const char* const application_text = R"(corvane_version : "7.0.8"
application description : "Delays of two periods"

def sensor src :
 ! int o 0 ;
def actuator snk :
 ? int i 0 ;
def memory mem :
 ? int i 0 ;
 ! int o 0 ;
def algorithm f :
 ? int i 0 ;
 ! int o 0 ;

def algorithm top :
conditions: true;
references:
 src s 10;
 f a 10;
 mem m 10;
 snk k 10;
 src s2 30;
 mem n_1 30;
 snk k2 30;
dependences:
 strong_precedence_data s.o -> a.i;
 strong_precedence_data a.o -> m.i;
 strong_precedence_data m.o -> k.i;
 strong_precedence_data s2.o -> n_1.i;
 strong_precedence_data n_1.o -> k2.i;

def operator cpu :
gate bus g0;
 src = 1;
 snk = 1;
 mem = 1;
 f = 2;

def media bus :
sammp;
 int = 0.5;
 prec_synchro = 0;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 bus M no_broadcast;
connections:
 P0.g0 M;
 P1.g0 M;

main algorithm top;
main architecture board;
)";

// What the schedule display and the code generation see of an operation:
// its display name, the buffer name of each of its data ports, its
// resource, rank and start, and its successors by display name and port.
std::string meaning(const adequation_graph& g, adeq_id id) {
  const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
  std::string out = AT::get_opn_full_display_name(g, id);
  for (const Types::int_port_ptr& p : op.t_opn_ports)
    if (p->cls != Types::port_class::Precedence_Port) out += " " + AT::buffername_of_data(g, {id, p});
  if (op.t_opn_operator) out += " on " + AT::get_opr_name(*op.t_opn_operator);
  out += " rank " + std::to_string(op.t_opn_rank) + " at " + std::to_string(op.t_opn_esfs);
  std::vector<std::string> successors;
  for (const auto& d : op.t_opn_succ_dependences)
    successors.push_back(AT::get_opn_full_display_name(g, d.destination) + "." + d.destination_port->name);
  std::sort(successors.begin(), successors.end());
  for (const std::string& s : successors) out += " -> " + s;
  return out;
}

std::vector<std::string> meanings(const adequation_graph& g) {
  std::vector<std::string> out;
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (AT::is_calcul(*op) || AT::is_communication(*op)) out.push_back(meaning(g, id));
  std::sort(out.begin(), out.end());
  return out;
}

// (copy index, period, copied) of the operations of that path.
std::vector<std::string> copies(const adequation_graph& g, const std::vector<std::string>& path) {
  std::vector<std::string> out;
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (op->t_opn_path.get() == path)
      out.push_back(std::to_string(op->t_opn_copy_index) + " " + std::to_string(op->t_opn_period) + " " +
                    (op->t_opn_copied ? std::to_string(*op->t_opn_copied) : "-"));
  std::sort(out.begin(), out.end());
  return out;
}

class Delay_copies : public Tui_fixture::Test {
 protected:
  void TearDown() override { Gui_test::fresh_application(); }
};

TEST_F(Delay_copies, ReadBackAsTheCopiesOfOneDelay) {
  put("mp.cvn", application_text);
  auto [g, state] = Gui_test::schedule_of(path("mp.cvn"));
  const std::vector<std::string> m{"", "top", "m"}, n{"", "top", "n_1"};
  ASSERT_EQ(copies(g, m), (std::vector<std::string>{"0 10 2", "1 10 -", "2 10 -"}));
  ASSERT_EQ(copies(g, n), (std::vector<std::string>{"0 30 -"}));

  Write::application_save(path("mp_adeq.cvn"), true, &g, &state.schedules);
  const std::string saved = Tui_fixture::read_file(path("mp_adeq.cvn"));
  // Each copy under a name of its own in the result.
  for (const char* name : {"//top/m_1:", "//top/m_2:", "//top/m_3:", "//top/n_1:"})
    EXPECT_NE(saved.find(std::string("operation_scheduled ") + name), std::string::npos) << name;

  Gui_test::fresh_application();
  std::optional<adequation_graph> back = Read::open_corvane_file(path("mp_adeq.cvn"));
  ASSERT_TRUE(back);
  EXPECT_EQ(copies(*back, m), copies(g, m));
  // n_1 is no copy, of the period of its reference.
  EXPECT_EQ(copies(*back, n), copies(g, n));
  EXPECT_EQ(meanings(*back), meanings(g));
  const Schedule::scheduler schedules = Schedule::schedules_of_result(*back);
  Write::application_save(path("again.cvn"), true, &*back, &schedules);
  EXPECT_EQ(Tui_fixture::read_file(path("again.cvn")), saved);
}

// The copies share the Delay's one memory, so they run on one operator,
// wherever the heuristic would have placed each alone: here a long
// operation of period 30 held on P0 keeps P0 busy when the second copy
// could start.
TEST_F(Delay_copies, RunOnOneOperator) {
  std::string text = application_text;
  const auto insert_after = [&text](const std::string& at, const std::string& what) {
    const std::size_t i = text.find(at);
    ASSERT_NE(i, std::string::npos) << at;
    text.insert(i + at.size(), what);
  };
  insert_after("def algorithm f :\n ? int i 0 ;\n ! int o 0 ;\n", "def algorithm long :\n ? int i 0 ;\n ! int o 0 ;\n");
  insert_after(" f = 2;\n", " long = 6;\n");
  insert_after(" snk k2 30;\n", " src s3 30;\n long h 30;\n snk k3 30;\n");
  insert_after(" strong_precedence_data n_1.o -> k2.i;\n",
               " strong_precedence_data s3.o -> h.i;\n strong_precedence_data h.o -> k3.i;\n");
  text += "operation_group onP0 :\n[\\\\top\\h,attach_all]\n;\nabsolute constraint : onP0 on board.P0 ;\n";
  put("busy.cvn", text);
  auto [g, state] = Gui_test::schedule_of(path("busy.cvn"));
  const std::vector<std::string> m{"", "top", "m"};
  std::vector<std::string> operators;
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (op->t_opn_path.get() == m && op->t_opn_operator) operators.push_back(AT::get_opr_name(*op->t_opn_operator));
  ASSERT_EQ(operators.size(), 3u);
  EXPECT_EQ(operators[0], operators[1]);
  EXPECT_EQ(operators[0], operators[2]);
}

}  // namespace
