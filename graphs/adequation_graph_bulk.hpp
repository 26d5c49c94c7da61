// A whole adequation graph made at once from its records, for the readers
// that have every record before the graph exists (a saved result): each
// record is moved in once and the path index is built in one pass, instead
// of one index update per operation.
#pragma once

#include <cstddef>
#include <functional>

#include "graphs/adequation_graph.hpp"

namespace Adequation_spec {

// The graph of n records, `record(id)` giving the one to move in under id
// (0 to n - 1); its next id is n. The records keep their dependence lists as
// they are. A (path, copy index) borne twice fails as `operation_add` of each
// record in turn would, before any record is moved: `record` is read for the
// checks first, then each record is moved in once.
adequation_graph graph_of_records(std::size_t n, const std::function<adeq_operation&(adeq_id)>& record);

}  // namespace Adequation_spec
