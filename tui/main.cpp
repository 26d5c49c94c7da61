// corvane-tui: the batch program (see tui/tui.hpp).
#include "common/memory.hpp"
#include "tui/tui.hpp"

int main(int argc, char** argv) {
  Memory::tune_allocator();
  return Tui::main(argc, argv);
}
