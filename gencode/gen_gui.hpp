// The entry of a macro-executive generation.
//
// `launch_gencode` is given the application file and the scheduled graph.
// It works on a copy of the graph (the caller's graph is never changed, so
// a second generation of the same result writes the same files): it drops
// from the copy what a result does not keep, completes it with the
// synchronisations the executives need on the media of the main
// architecture, builds the architecture, input and output models and writes
// one m4 file per operator, then the architecture file, all in the
// directory of the application file (gencode/gen_m4.hpp).
//
// Synchronisation of a medium (`synchronize_graph`). On a SAM multipoint
// medium every operator sees every transfer, so the executives must agree
// on who talks when:
//   - a broadcasting medium: each send gets a "Sync" operation for every
//     other operator of the medium that neither sends nor receives it, so
//     that each of them follows the transfer; the send gets a path of its
//     own;
//   - a non-broadcasting one: each transfer is made whole first (its
//     receives right after its send, see `keep_exclusive_transfers_apart`),
//     then the sends are paired with the receives in rank order; when the next send comes from another operator, that operator
//     must wait until the previous transfer is over: a Send_Synchro after
//     the send and a Receive_Synchro before the next one pass the turn, and
//     the last send passes it back to the first sender. In a schedule that
//     runs past the hyper-period, the sends that start in the first one
//     run once before the loop: their turns are passed in that transient
//     sequence alone, from the first of them to the last and on to the
//     loop's first sender, and the loop's turns in the loop alone.
// Whatever the medium, a transfer that ends after the hyper-period is first
// ranked at its end (`rank_transfers_at_their_end`), and the communications
// of each operator on it are then chained by precedences in rank order.
//
// Names. Operator, medium, gate, definition, data-type, reference, port and
// library names and the application's name become m4 arguments, macro
// names and file names; a name with another character than a letter, a
// digit or an underscore could change what m4 does with the file or where
// a file is written, and the name of an m4 builtin or of a macro of the
// executive would be run by m4. Such a name, an application named like one
// of its operators (whose architecture file would replace that operator's
// file) or whose macro files would hide a macro library (an application
// "corvane" writes "corvane.m4x"), and two things that the joins of names
// would give one word in the files (a reference "s" with a port "x_o" and a
// reference "s_x" with a port "o" both give the buffer "..._s_x_o"; a
// buffer named like a definition's macro) are refused before anything is
// written (`check_generation`).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace Gen_gui {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The name may go into the generated files and their names: at least one
// character, letters, digits and underscores only (so no "/", "." or "..",
// and no leading "-"). The one rule for every name the generator writes,
// the debug dumps' and the checker's file names included.
bool valid_name(const std::string& name);
// The name is that of an m4 builtin, or starts with "m4_" (the names of the
// builtins under m4 -P): written bare into a generated file, m4 would run
// it. Such a name is not valid.
bool is_m4_macro_name(const std::string& name);
// The name is that of a macro of the executive: one that the generated
// files call or define ("processor_", "loop_", "send_", "Suc0_", "Pre1_",
// "Explode", "processorType_", "MGC", ...), or a phase name that "MGC"
// stands for. Such a name is not valid.
bool is_executive_macro_name(const std::string& name);

// The files a generation for this application writes, without writing
// anything: "<dir>/<operator>.m4" for each operator of the main
// architecture in the order of its operator list, then, with with_m4x,
// "<dir>/<base>.m4x" and "<dir>/<base>_cvc.m4x". The architecture file is
// not listed.
std::vector<std::string> generated_files(const std::string& app_file, bool with_m4x);

// Refuses (Failure naming the first bad name) a generation whose files
// would be unsafe: a name used in the files that is not valid; an
// application whose base name is that of an operator of the main
// architecture, or whose macro files would have the name of a macro library
// that the processor files include; two things the files would give the
// same word to. Also fails as the look-up of the main architecture does. `launch_gencode` calls it
// first; a caller that writes files of its own before the generation (the
// application macro files) calls it before them.
void check_generation(const std::string& app_file, const adequation_graph& graph);

// The generation, in this order: the checks above; a copy of the graph
// cleaned of what a result does not keep; its synchronisation on the main
// architecture; the architecture model, the input model, the output model
// (options Chronos = chronos, Opn_macro = opn_macro, Optim_seq always on,
// Check_seq = check_seq); the names of the processor files and the
// architecture file, all refused before any is written when one of them
// cannot be (a FIFO, a device or a directory there); the processor files;
// the architecture file; the sequence check when check_seq is on. Failures
// propagate; the files already written stay.
void launch_gencode(const std::string& app_file, const adequation_graph& graph, bool chronos, bool check_seq,
                    bool opn_macro);

// Completes the graph in place with the synchronisations of the media of the
// architecture (lib, name), medium after medium in the order of its medium
// list, and returns it.
adequation_graph& synchronize_graph(adequation_graph& g, const std::string& lib, const std::string& name);

// In a schedule that runs past the hyper-period, a transfer that starts in
// the first hyper-period and ends after it: the medium's repeated order
// ranks its receives first (they end it in the next turn of the loop) and
// its send last, in the transient sequence, so that its sender carried it
// one turn of the loop before its receivers. A receive that waits there for
// the next turn of its processor's main thread (a buffer whose values take
// turns) left the transfer of the sender's last turn untaken. Its send goes
// right before its first receive (before the operations of that rank), out
// of the transient sequence: every processor carries it in the turn where
// it ends. Over the repeated sequence of each processor nothing moves. The
// other ranks move up by the sends put before them.
void rank_transfers_at_their_end(adequation_graph& g, const Types::operator_class& medium);
// The receive and the send are Receive and Send (or the receive is a
// Receive whose source operator is the one that executes the send).
bool is_receive_on_operator(const adequation_graph& g, adeq_id receive, adeq_id send);
// Each send, in order, with the first remaining receive from its operator.
// A send without one fails with Not_found; receives left over fail with
// "Internal error [Gen_gui.send_recv_list] (Not the same number of send and
// receive)".
std::vector<std::pair<adeq_id, adeq_id>> send_recv_list(const adequation_graph& g, const std::vector<adeq_id>& sends,
                                                        std::vector<adeq_id> receives);
// On a non-broadcasting multipoint medium, every transfer whole: transfers
// under exclusive conditions may overlap in time there (one of them only
// happens in an iteration), and their sends and receives then interleave
// in rank order (send a, send b, receive a, receive b), where the turn
// passed after a's receive would come after b's send. Each receive ranked
// after its send is moved up to right after it (after the receives before
// it), over the operations between them whose conditions exclude the
// send's; the medium's ranks are given again in that order, so the
// transfers follow one another. Every other rank stays.
void keep_exclusive_transfers_apart(adequation_graph& g, const Types::operator_class& medium);
// The turn-passing pairs of a non-broadcasting multipoint medium: those of
// the loop, in the loop only when some sends are of the transient
// sequence, and those of the transient sequence (synchronisations given the
// code phase Trans alone), the last of which is waited for at the end of
// that sequence by the loop's first sender.
void synchronize_sammp_nobroadcast(adequation_graph& g, const std::vector<std::pair<adeq_id, adeq_id>>& pairs);
// The Sync operations and new paths of the sends of a broadcasting one;
// fails with "Internal error [Gen_gui.synchronize_sammp_broadcast]" on an
// operation that is not a send or a send without output port.
void synchronize_sammp_broadcast(adequation_graph& g, const std::vector<adeq_id>& sends);

}  // namespace Gen_gui
