// The binary dump of an adequation graph (the ".bing" file of corvane-tui).
//
// The dump holds the whole graph as the heuristic receives it: the id
// counter, every operation record with all its fields, and the (path, copy
// index) index. It is meant for debugging and for outside tools; nothing in
// the system reads it back.
//
// Encoding. Every number is little-endian whatever the machine:
//   u8      one byte
//   u32     four bytes, unsigned
//   i64     eight bytes, two's complement
//   f64     the eight bytes of the IEEE 754 binary64 value (NaN and the
//           infinities kept)
//   bool    u8, 0 or 1
//   text    i64 byte count, then the bytes (no terminator, any byte)
//   opt T   u8 0 (absent), or u8 1 followed by T
//   list T  i64 element count, then the elements in order
//   port#   i64 index into the port table; -1 for no port
//   opr     u8 kind (0 operator, 1 medium), text reference name
//   oref    opt text: the name of an operator reference
//
// File:
//   magic       the eight bytes "CVNBING" and a line feed
//   version     u32, `version` (1)
//   next_id     i64, the id the graph gives its next operation
//   ports       list port; ports are shared records (an operation's port
//               list and the dependences that join it hold the same
//               record), so each is stored once, numbered in the order in
//               which the operations below first name it:
//                 text name, u8 direction (0 In, 1 Out, 2 InOut),
//                 text data type, i64 size, u8 class (0 Data_Port,
//                 1 Precedence_Port, 2 Delay_Buffer, 3 Delay_Port,
//                 4 Condition_Synchro), i64 order, position (u8 0 none, or
//                 u8 1 then i64 x, i64 y), i64 period
//   operations  list operation, in increasing id order:
//                 i64 id
//                 list text path
//                 class: u8 0 Timer
//                        u8 1 Calcul: u8 algorithm class (0 Constant,
//                          1 Sensor, 2 Actuator, 3 Operation, 4 Internal,
//                          5 Delay followed by the two texts of its range),
//                          text library, text name
//                        u8 2 Communication: u8 kind, then
//                          0 Write   data, oref operator
//                          1 Read    data, oref operator
//                          2 Transfer data, oref sender, list oref receivers
//                          3 Send    data, oref sender, list oref receivers
//                          4 Receive data, oref sender, list oref receivers,
//                                    oref receiver
//                          5 Send_Synchro    oref sender, oref receiver
//                          6 Receive_Synchro oref sender, oref receiver
//                          7 Sync    data, oref a, oref b, oref executing
//                        u8 3 Wait_Operator: oref operator, f64 from, f64 to
//                        u8 4 Wait_Medium: opt text medium, f64 from, f64 to
//                 list text argument values (the texts of the expressions)
//                 list port# ports
//                 list dependence arriving dependences
//                 list dependence leaving dependences
//                 list i64 predecessors
//                 list i64 successors
//                 conditions
//                 i64 period
//                 opt i64 copied
//                 i64 copy index
//                 list i64 conditioning operations
//                 list i64 requiring operations
//                 opt opr resource
//                 i64 rank
//                 f64 start
//                 opt f64 end
//                 opt i64 last operation scheduled before it
//                 bool status
//                 origin: u8 kind (0 Ihm, 1 Condition_In, 2 Condition_Out,
//                   3 Explode, 4 Implode, 5 Synchro_Constant, 6 Diffuse,
//                   7 Iterate, 8 Fork, 9 Join, 10 Wait), list text path,
//                   text detail
//                 text operation group
//                 text definition library
//                 text definition name
//                 i64 adequation order
//                 opt bool transient phase
//                 list u8 code phases (0 Init, 1 Trans, 2 Loop, 3 End)
//                 i64 visit status
//   index       list entry, in increasing key order: list text path,
//               i64 copy index, i64 operation bound, list i64 hidden
//               operations (oldest first)
//   end         the eight bytes "CVNBEND" and a line feed
// where
//   data        i64 operation, port# port
//   conditions  list condition; condition = opt data variable, opt i64 value
//   dependence  i64 source, port# source port, i64 destination,
//               port# destination port, opt i64 condition edge, u8 kind
//               (0 Strong_Precedence_Data, 1 Precedence, 2 Iterate,
//               3 Weak_Precedence_Data, 4 Data), conditions, bool kept
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphs/adequation_graph.hpp"

namespace Graph_dump {

inline constexpr std::string_view magic{"CVNBING\n", 8};
inline constexpr std::string_view end_mark{"CVNBEND\n", 8};
inline constexpr std::uint32_t version = 1;

// The dump of the graph, as the bytes of the file.
std::string serialise(const Adequation_spec::adequation_graph& g);

// Writes the dump to the file, created or replaced as a whole (through a
// temporary file renamed over it); a Sys_error naming the file when it
// cannot be written.
void write(const std::string& file, const Adequation_spec::adequation_graph& g);

}  // namespace Graph_dump
