/*
 * Keeps one program-wide flag, which the setter writes through the accessor's reference.
 */
#include "graphs/unroll_flag.hpp"

namespace Unroll {

bool& multi_period() {
  static bool flag = false;
  return flag;
}

void set_multi_period_of_application(const Application::application* app) {
  // Hyper-period 0 also clears an earlier true.
  multi_period() = Application::get_hyper_period(app) != 0;
}

}  // namespace Unroll
