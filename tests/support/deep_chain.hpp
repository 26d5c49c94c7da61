// An application whose algorithm is a chain of definitions as deep as
// wished, for the tests and benchmarks of what walks call hierarchies: the
// definitions level1 to level<n>, each calling the one below through one
// reference and two dependences (its input to the callee's, the callee's
// output to its own); level1 calls the operation f, and the main algorithm
// `top` feeds level<n> from a sensor and gives its output to an actuator.
// Three operations in all, on one processor with a point-to-point link.
#pragma once

#include <cstdint>
#include <string>

namespace Test_support {

inline std::string deep_chain_application(std::int64_t levels) {
  std::string text =
      "corvane_version : \"7.0.8\"\n\n"
      "def sensor s :\n ! int o 0 ;\n\n"
      "def actuator a :\n ? int i 0 ;\n\n"
      "def algorithm f :\n ? int i 0 ;\n ! int o 0 ;\n\n";
  std::string below = "f";
  for (std::int64_t k = 1; k <= levels; ++k) {
    const std::string name = "level" + std::to_string(k);
    text += "def algorithm " + name + " :\n ? int i 0 ;\n ! int o 0 ;\nconditions: true;\nreferences:\n " + below +
            " r;\ndependences:\n strong_precedence_data i -> r.i;\n strong_precedence_data r.o -> o;\n\n";
    below = name;
  }
  return text + "def algorithm top :\nconditions: true;\nreferences:\n s s;\n " + below +
         " l;\n a a;\ndependences:\n strong_precedence_data s.o -> l.i;\n strong_precedence_data l.o -> a.i;\n\n"
         "def operator cpu :\ngate link l0;\n s = 1;\n a = 1;\n f = 2;\n\n"
         "def media link :\nsampp;\n int = 0.25;\n\n"
         "def architecture board 600,400:\noperators:\n cpu P1 @100,100;\n main operator P1;\n"
         "medias:\n link L no_broadcast @200,50;\nconnections:\n P1.l0 L;\n\n"
         "main algorithm top;\nmain architecture board;\n";
}

}  // namespace Test_support
