// corvane-tui: the batch program (see tui/tui.hpp).
#include "tui/tui.hpp"

int main(int argc, char** argv) { return Tui::main(argc, argv); }
