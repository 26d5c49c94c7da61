// Test support: the text of an architecture of two processors of the
// operator cpu (gate l0) on a link without broadcast, whose int transfers
// take `transfer`, with the main algorithm app.
#pragma once

#include <string>

inline std::string two_on_a_link(const std::string& transfer = "1") {
  return R"(def media link :
sampp;
 int = )" + transfer + R"(;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)";
}
