// Test support: c groups side by side of two Delays passing their values
// round through an in-out port (a sensor, the Delays a and b, the step t
// that changes a's value in place before b stores it, an actuator), every 6
// on two processors of a link; every operation and int transfer takes
// `duration`.
#pragma once

#include <string>

#include "common/printf.hpp"
#include "two_on_a_link.hpp"

inline std::string passed_round(int groups, const std::string& duration) {
  std::string text = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm turn :
 ? int x 0 ;
 & int m 1 ;

def actuator show :
 ? int v 0 ;

def algorithm app :
conditions: true;
references:
)";
  std::string deps;
  for (int c = 0; c < groups; ++c) {
    text += Printf::sprintf(" sense s%d 6;\n mem a%d 6;\n mem b%d 6;\n turn t%d 6;\n show k%d 6;\n", c, c, c, c, c);
    deps += Printf::sprintf(
        " strong_precedence_data s%d.v -> t%d.x;\n strong_precedence_data a%d.o -> t%d.m;\n"
        " strong_precedence_data t%d.m -> b%d.i;\n strong_precedence_data b%d.o -> a%d.i;\n"
        " strong_precedence_data b%d.o -> k%d.v;\n",
        c, c, c, c, c, c, c, c, c, c);
  }
  return text + "dependences:\n" + deps + "\ndef operator cpu :\ngate link l0;\n sense = " + duration +
         ";\n mem = " + duration + ";\n turn = " + duration + ";\n show = " + duration + ";\n\n" +
         two_on_a_link(duration);
}
