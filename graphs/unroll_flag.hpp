// The multi-period flag of the adequation.
//
// The multi-period unrolling of the adequation owns this flag; the
// conversion of the flat graph into the adequation graph reads it to decide
// whether operations get periods. The cell lives here, below both, so that
// the conversion reads it without depending on the adequation. The
// multi-period driver sets it from the current application before each
// adequation (`set_multi_period_of_application`).
#pragma once

#include "application/application.hpp"

namespace Unroll {

// The flag: false when the program starts. Reading it never fails.
bool& multi_period();

// Sets the flag to whether the application (the current one when none is
// given) has a hyper-period other than 0.
void set_multi_period_of_application(const Application::application* app = nullptr);

}  // namespace Unroll
