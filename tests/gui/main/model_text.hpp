// The text of an application as its writers print it, reduced to what it
// means: the blocks (separated by empty lines) in byte order, the lines of
// each block in byte order, so that two models that hold the same
// definitions with the same lines compare equal whatever order a writer
// chose for them.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Gui_test {

inline std::string canonical(const std::string& text) {
  std::vector<std::string> blocks;
  std::vector<std::string> lines;
  auto end_block = [&] {
    if (lines.empty()) return;
    std::sort(lines.begin(), lines.end());
    std::string b;
    for (const auto& l : lines) b += l + "\n";
    blocks.push_back(b);
    lines.clear();
  };
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      end_block();
    } else {
      lines.push_back(line);
    }
  }
  end_block();
  std::sort(blocks.begin(), blocks.end());
  std::string out;
  for (const auto& b : blocks) out += b + "\n";
  return out;
}

}  // namespace Gui_test
