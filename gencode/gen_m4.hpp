// The m4 text of the macro-executives: one file per processor and the
// architecture file.
//
// A processor file ("<dir>/<operator>.m4") is, in this order: the includes
// of its macro libraries, the processor declaration, its semaphores, the
// allocations of its private buffers, the aliases of the buffers that share
// a Delay's state, one block per shared memory it is connected to, the
// chronometer table (option Chronos), one thread per communication gate and
// the main thread with its init, trans, loop and end parts. The
// architecture file ("<dir>/<application>.m4") lists every operator with its
// media and every medium with its operators. None of the macros is defined
// here: the user's macro libraries give them their meaning, and m4 runs on
// the files outside the system.
//
// Everything is read from the three models (gencode/gen_archi.hpp,
// gen_in.hpp, gen_out.hpp); the orders of the files are those of their
// tables and lists. Each text is built whole in memory and written at once,
// through a temporary file renamed over the target (`Gen_common::os_file`):
// a failure leaves the files already written, and never a half-written one.
// The names of all the files are checked before the first is written
// (`check_files`), so that a name refused there leaves every old file as it
// was rather than old and new files side by side.
//
// Inconsistent models end the generation with a Failure: "Gen_m4_file.
// gen_alias_macro" (a buffer of the alias list without alias), "error :
// gen_alloc_shared_macro" (a shared memory without medium), "ERROR1 :
// gen_m4_file.gen_condo_macro" (a conditioned consumption without
// condition), "ERROR2 : gen_m4_file.gen_condo_macro" (no condition
// variable); a missing table entry raises the tables' Not_found.
#pragma once

#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_out.hpp"

namespace Gen_m4 {

using Tmap::key;

// "x_o_3_full", "x_o_3_empty": the semaphore's name and the flag.
std::string string_sem_name(const Gen_out::gencode_out& o, key sem, Gen_out::buf_flag flag);
// "Semaphore_Thread_<gate>": the semaphore a communication thread ends on.
std::string string_thread_sem_name(const std::string& gate);

// The text of a semaphore call: "Suc0_(x_o_3_full)", "Pre1_(...)", and on a
// shared memory "SucR0_(...)" or "PreR1_(...)" (a shared Pre always waits).
std::string gen_call_macro(const Gen_archi::archi& a, const Gen_out::gencode_out& o, const Gen_out::sem_call& c);
// The lines wrapped in the conditions: for each condition in order, an
// "if_(var,value)" line, the lines so far two spaces deeper, "endif_"; the
// first condition ends innermost.
std::vector<std::string> wrap_conditions(const Gen_out::gencode_out& o, const std::vector<Gen_out::out_cond>& conds,
                                         std::vector<std::string> lines);
// The call's text wrapped in the call's conditions.
std::vector<std::string> gen_cond_call_macro(const Gen_archi::archi& a, const Gen_out::gencode_out& o,
                                             const Gen_out::sem_call& c);

// Whether a parameter value's text is a text (in its double quotes) rather
// than a number.
bool is_text_value(const std::string& v);
// The argument texts of the out-operation's in-operation: parameter values
// as they are, a text between m4 quotes; for a communication the sender's operator definition and
// reference, then each receiver's operator reference; for a
// synchronisation "type,size" of each data, the sender's definition, then
// the sender's and each receiver's reference; for a wait its duration,
// "%.f" (rounded half to even as the C library does).
std::vector<std::string> gen_args(const Gen_archi::archi& a, const Gen_out::gencode_out& o, key opn);
// The lines of an out-operation in a phase: its chronometer start (when it
// has one for the phase), its call, its chronometer stop. A communication or
// a synchronisation is called by its name; any other operation too unless
// the option Opn_macro is on, which wraps it into "operation_init_(",
// "operation_(" or "operation_end_(" by phase, its name quoted. An
// operation with conditioned outputs lists its arguments, the condition
// variable, each (value, buffer), then its outputs, and follows Opn_macro
// alone.
std::vector<std::string> gen_operation_macro(const Gen_archi::archi& a, const Gen_out::gencode_out& o, key opn,
                                             Gen_in::phase_kind p);
// The lines of the Trans or Loop sequence of a thread: the walk of its
// optimisation tree when the option Optim_seq is on (each condition opened
// once for the items that share it), else each operation with its active
// locks and unlocks, each wrapped in its own conditions.
std::vector<std::string> gen_sequence(const Gen_archi::archi& a, const Gen_out::gencode_out& o, key thr,
                                      Gen_in::phase_kind p);

// The date line of the processor and architecture declarations as one m4
// argument: between m4 quotes, as it holds a comma.
std::string date_argument(const std::string& line);
// The whole text of the processor's file.
std::string string_processor(const Gen_archi::archi& a, const Gen_out::gencode_out& o, key proc);
// "<app_dir>/<operator reference>.m4".
std::string processor_file(const Gen_archi::archi& a, const Gen_out::gencode_out& o, key proc);
// Writes the file of every processor, in the table's iteration order.
void gen_processors(const Gen_archi::archi& a, const Gen_out::gencode_out& o);

// The whole text of the architecture file, from "include(corvane.m4m)dnl"
// to "endarchitecture_" (no final line feed).
std::string string_architecture(const Gen_archi::archi& a, const Gen_out::gencode_out& o);
// "<app_dir>/<app_name>.m4".
std::string architecture_file(const Gen_out::gencode_out& o);
// Writes the architecture file.
void gen_architecture(const Gen_archi::archi& a, const Gen_out::gencode_out& o);

// Refuses, writing nothing, the first file of the processors (in the order
// of `gen_processors`) or the architecture file that its write would refuse:
// a FIFO, a device or a directory at its name (the Sys_error "<path>: not a
// regular file"), a file that may not be written.
void check_files(const Gen_archi::archi& a, const Gen_out::gencode_out& o);

}  // namespace Gen_m4
