// The application text of a planted tiling (planted.hpp), as the benchmarks
// that read whole applications use it: one task definition per duration (1
// to 10) and number of inputs (0 to 3), each with one output; the main
// algorithm holds one reference per task, reading the tasks the planted
// graph gives it; 16 processors of one operator definition that runs every
// task in its duration, on one RAM whose transfers cost 0 or on one
// broadcasting SAM multipoint bus that moves a datum in 1.0.
#pragma once

#include <cstdint>
#include <string>

#include "planted.hpp"

namespace Planted_app {

constexpr std::int64_t operators = 16;

enum class network { ram, bus };

inline std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// The definition of the tasks of duration d with k inputs.
inline std::string definition(std::int64_t d, std::size_t k) {
  std::string s = numbered("d", d);
  s += '_';
  s += std::to_string(k);
  return s;
}

// The application text of the planted tiling.
inline std::string application(const Planted::tiling& tiling, network kind) {
  std::string t = "corvane_version : \"7.0.8\"\napplication description : \"Planted tasks\"\n\n";
  for (std::int64_t d = 1; d <= 10; ++d)
    for (std::size_t k = 0; k <= 3; ++k) {
      t += "def algorithm " + definition(d, k) + " :\n";
      for (std::size_t i = 0; i < k; ++i)
        t += " ? int " + numbered("i", static_cast<std::int64_t>(i)) + " " + std::to_string(i) + " ;\n";
      t += " ! int o 0 ;\n\n";
    }
  t += "def algorithm top :\nconditions: true;\nreferences:\n";
  for (std::size_t i = 0; i < tiling.tasks.size(); ++i) {
    const Planted::task& task = tiling.tasks[i];
    t += " " + definition(task.duration, task.reads.size()) + " " + numbered("t", static_cast<std::int64_t>(i)) +
         " 0;\n";
  }
  t += "dependences:\n";
  for (std::size_t i = 0; i < tiling.tasks.size(); ++i) {
    const Planted::task& task = tiling.tasks[i];
    for (std::size_t k = 0; k < task.reads.size(); ++k)
      t += " strong_precedence_data " + numbered("t", static_cast<std::int64_t>(task.reads[k])) + ".o -> " +
           numbered("t", static_cast<std::int64_t>(i)) + "." + numbered("i", static_cast<std::int64_t>(k)) + ";\n";
  }
  t += "\ndef operator cpu :\ngate net g0;\n";
  for (std::int64_t d = 1; d <= 10; ++d)
    for (std::size_t k = 0; k <= 3; ++k) t += " " + definition(d, k) + " = " + std::to_string(d) + ";\n";
  t += kind == network::ram ? "\ndef media net :\nram;\n int = 0;\n" : "\ndef media net :\nsammp;\n int = 1;\n";
  t += "\ndef architecture board :\noperators:\n";
  for (std::int64_t p = 1; p <= operators; ++p) t += " cpu " + numbered("P", p) + ";\n";
  t += " main operator P1;\nmedias:\n";
  t += kind == network::ram ? " net M;\n" : " net M broadcast;\n";
  t += "connections:\n";
  for (std::int64_t p = 1; p <= operators; ++p) t += " " + numbered("P", p) + ".g0 M;\n";
  t += "\nmain algorithm top;\nmain architecture board;\n";
  return t;
}

}  // namespace Planted_app
