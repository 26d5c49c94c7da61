// Test support: the text of n small control loops side by side on four
// operators (a cpu and three dsps) on one broadcasting bus. Each loop is a
// sensor, a step, a Delay of the step's output read by a filter, actuators
// and a slow average (periods 4 and 8), loaded `load` by the
// pre-assignment's measure: the sum of the durations on the first operator
// of the operations of each loop, over the four operators, is `load` times
// the greatest common divisor of the periods (4). The bus times the values
// and the precedences (`prec_synchro`), or, as users' files mostly do, the
// values only: a trial that would need a precedence across it is then left.
//
// Also (`mode_loops`): n control loops with a mode, on four operators of one
// kind on a broadcasting bus. Each loop is a sensor, a step that reads its
// own Delay, the Delay and an actuator every 4; a mode sensor every 4 or 8
// choosing how a slow part every 8 combines the step's two values (one
// alternative or the other, each its own condition, the conditions' inputs
// and outputs of no length); and the slow part's actuator. Without modes,
// the slow part is the longer alternative alone. Each operator is loaded
// about `load` per period.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/printf.hpp"

// What the bus of the loops times.
enum class bus_timing { values_and_precedences, values_only };

// The definition of the loops' bus: an int in `int_duration`, a precedence
// at no cost when it times them.
inline std::string bus_definition(double int_duration, bus_timing timing) {
  return Printf::sprintf("def media bus :\nsammp;\n int = %.17g;\n%s\n", int_duration,
                         timing == bus_timing::values_and_precedences ? " prec_synchro = 0;\n" : "");
}

inline std::string control_loops(int loops, double load,
                                 bus_timing timing = bus_timing::values_and_precedences) {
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
  text += bus_definition(d / 4.0, timing);
  text += "def architecture board :\noperators:\n cpu P0;\n dsp P1;\n dsp P2;\n dsp P3;\n main operator P0;\n";
  text += "medias:\n bus M broadcast;\nconnections:\n P0.b0 M;\n P1.b0 M;\n P2.b0 M;\n P3.b0 M;\n";
  return text + "\nmain algorithm loops;\nmain architecture board;\n";
}

// Whether the loops of `mode_loops` have their mode, and its period.
enum class loop_mode { none, every_4, every_8 };

inline std::string mode_loops(int loops, double load, loop_mode mode,
                              bus_timing timing = bus_timing::values_only) {
  std::string text = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def sensor modesw :
 ! int mode 0 ;

def algorithm lo :
 ? int[2] x 0 ;
 ! int y 0 ;

def algorithm hi :
 ? int[2] x 0 ;
 ! int y 0 ;

def algorithm choose :
 ? int mode 0 ;
 ? int[2] x 1 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 lo ga 8;
dependences:
 strong_precedence_data x -> ga.x;
 strong_precedence_data ga.y -> y;
conditions: mode = 1;
references:
 hi gb 8;
dependences:
 strong_precedence_data x -> gb.x;
 strong_precedence_data gb.y -> y;

def actuator show :
 ? int v 0 ;

def algorithm loops :
conditions: true;
references:
)";
  const int mode_period = mode == loop_mode::every_4 ? 4 : 8;
  std::string deps;
  for (int c = 0; c < loops; ++c) {
    text += Printf::sprintf(" sense s%d 4;\n step f%d 4;\n mem m%d 4;\n out b%d 4;\n", c, c, c, c);
    deps += Printf::sprintf(
        " strong_precedence_data s%d.v -> f%d.x;\n strong_precedence_data f%d.y -> m%d.i;\n"
        " strong_precedence_data m%d.o -> f%d.prev;\n strong_precedence_data m%d.o -> b%d.v;\n"
        " strong_precedence_data f%d.y -> p%d.x;\n strong_precedence_data p%d.y -> o%d.v;\n",
        c, c, c, c, c, c, c, c, c, c, c, c);
    if (mode == loop_mode::none) {
      text += Printf::sprintf(" hi p%d 8;\n show o%d 8;\n", c, c);
    } else {
      text += Printf::sprintf(" modesw k%d %d;\n choose p%d 8;\n show o%d 8;\n", c, mode_period, c, c);
      deps += Printf::sprintf(" strong_precedence_data k%d.mode -> p%d.mode;\n", c, c);
    }
  }
  text += "dependences:\n" + deps + "\n";
  // Per loop and slow period: two sensors, steps, Delays and actuators, the
  // mode's sensors, the longer alternative and the slow actuator; scaled by
  // a binary fraction.
  const double work = loops * ((0.5 + 2.0 + 0.5 + 0.5) * 2 + 0.5 * (8 / mode_period) + 2.0 + 0.5);
  const double scale = std::min(1.0, std::round(load * 4 * 8 / work * 65536) / 65536.0);
  text += "def operator cpu :\ngate bus b0;\n";
  for (const auto& [name, duration] : {std::pair{"sense", 0.5}, std::pair{"step", 2.0}, std::pair{"mem", 0.5},
                                       std::pair{"out", 0.5}, std::pair{"modesw", 0.5}, std::pair{"lo", 1.5},
                                       std::pair{"hi", 2.0}, std::pair{"show", 0.5}})
    text += Printf::sprintf(" %s = %.17g;\n", name, duration * scale);
  text += " Implode_int = 0;\n Explode_int = 0;\n CondI = 0;\n CondO = 0;\n\n";
  text += bus_definition(0.5 * scale, timing);
  text += "def architecture board :\noperators:\n cpu P0;\n cpu P1;\n cpu P2;\n cpu P3;\n main operator P0;\n";
  text += "medias:\n bus L broadcast;\nconnections:\n P0.b0 L;\n P1.b0 L;\n P2.b0 L;\n P3.b0 L;\n";
  return text + "\nmain algorithm loops;\nmain architecture board;\n";
}
