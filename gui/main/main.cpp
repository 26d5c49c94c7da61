// corvane: the interactive program (see gui/main/ihm_ctk.hpp).
#include "common/memory.hpp"
#include "gui/main/ihm_ctk.hpp"

int main(int argc, char** argv) {
  Memory::tune_allocator();
  return Ihm_ctk::main(argc, argv);
}
