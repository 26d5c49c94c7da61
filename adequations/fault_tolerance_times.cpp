// Start times, constants and moulds of the fault-tolerant adequation.
#include "adequations/fault_tolerance_adequation.hpp"
#include "common/failure.hpp"

namespace Fault_tolerance_adequation {

void Make::schedule(adequation_graph&, adeq_id, const node&, double, double, Schedule::scheduler&) {
  throw Failure("Internal error [Fault_Tolerance_Adequation.schedule] not written yet");
}
double Make::compute_esfs(adequation_graph&, adeq_id, adequation_state&) const {
  throw Failure("Internal error [Fault_Tolerance_Adequation.compute_esfs] not written yet");
}
void Make::place_constant(adequation_graph&, const std::any&, Schedule::scheduler&, Data_mgr::t&) const {
  throw Failure("Internal error [Fault_Tolerance_Adequation.place_constant] not written yet");
}
adeq_id Make::mould_operation(adequation_graph&, adeq_id) {
  throw Failure("Internal error [Fault_Tolerance_Adequation.mould_operation] not written yet");
}

}  // namespace Fault_tolerance_adequation
