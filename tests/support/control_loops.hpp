// Test support: the text of n small control loops side by side on four
// operators (a cpu and three dsps) on one broadcasting bus. Each loop is a
// sensor, a step, a Delay of the step's output read by a filter, actuators
// and a slow average (periods 4 and 8), loaded `load` by the
// pre-assignment's measure: the sum of the durations on the first operator
// of the operations of each loop, over the four operators, is `load` times
// the greatest common divisor of the periods (4).
#pragma once

#include <string>
#include <utility>

#include "common/printf.hpp"

inline std::string control_loops(int loops, double load) {
  std::string text = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm average :
 ? int[2] x 0 ;
 ! int y 0 ;

def actuator out :
 ? int v 0 ;

def algorithm loops :
conditions: true;
references:
)";
  std::string deps;
  for (int c = 0; c < loops; ++c) {
    text += Printf::sprintf(" sense s%d 4;\n step f%d 4;\n mem m%d 4;\n filt g%d 4;\n out b%d 4;\n average a%d 8;\n out c%d 8;\n", c,
                            c, c, c, c, c, c);
    deps += Printf::sprintf(
        " strong_precedence_data s%d.v -> f%d.x;\n strong_precedence_data f%d.y -> m%d.i;\n"
        " strong_precedence_data m%d.o -> g%d.x;\n strong_precedence_data g%d.y -> b%d.v;\n"
        " strong_precedence_data f%d.y -> a%d.x;\n strong_precedence_data a%d.y -> c%d.v;\n",
        c, c, c, c, c, c, c, c, c, c, c, c);
  }
  text += "dependences:\n" + deps + "\n";
  // Seven operations of one duration per loop.
  const double d = 16.0 * load / (7.0 * loops);
  for (const auto& [name, times] : {std::pair{"cpu", 1.0}, std::pair{"dsp", 1.5}}) {
    text += Printf::sprintf("def operator %s :\ngate bus b0;\n", name);
    for (const char* def : {"sense", "step", "mem", "filt", "average", "out"})
      text += Printf::sprintf(" %s = %.17g;\n", def, d * times);
    text += " Implode_int = 0;\n\n";
  }
  text += Printf::sprintf("def media bus :\nsammp;\n int = %.17g;\n prec_synchro = 0;\n\n", d / 4.0);
  text += "def architecture board :\noperators:\n cpu P0;\n dsp P1;\n dsp P2;\n dsp P3;\n main operator P0;\n";
  text += "medias:\n bus M broadcast;\nconnections:\n P0.b0 M;\n P1.b0 M;\n P2.b0 M;\n P3.b0 M;\n";
  return text + "\nmain algorithm loops;\nmain architecture board;\n";
}
