// The sequence checker of the generated macro-executives.
//
// Three rules on the semaphore calls of the output model (gencode/gen_out.hpp),
// each call taken as the active calls of the loop phase of a thread:
//   1. uniqueness: no processor makes the same call twice;
//   2. the same value of a data along an iteration: in each thread, the
//      calls on one semaphore under one set of conditions are exactly a wait
//      (Suc) followed by the matching signal (Pre) on the other flag, or a
//      signal followed by the wait on the other flag when no initial signal
//      of the thread answers that wait;
//   3. absence of deadlock: every wait of a processor's thread is answered
//      by exactly one matching signal of another thread, of this processor
//      or, on a shared memory, of another processor.
// `check_gcout` writes the report "<dir>/<base>_check.diag" beside the
// application and prints the three verdicts. The generation driver runs it
// only when asked; no command of the system asks.
//
// Processors are visited in the fold order of the processor table, the
// threads of a processor as its main thread then its communication threads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_out.hpp"

namespace Gen_check {

using Gen_archi::archi;
using Gen_out::gencode_out;
using Gen_out::sem_call;
using Tmap::key;

// Same semaphore, flag, side, phase and status, and the same conditions as
// sets; `wait` is not compared.
bool equal_sem_call(const sem_call& a, const sem_call& b);
// Same semaphore, flag, phase and status, and conditions equal as sets when
// conditions on copies of one value count as equal
// (`Gen_out::equal_gcout_org_out_cond`, and the copies of one Constant that
// the adequation places on each operator reading it); neither the side nor
// `wait` is compared.
bool equal_arg_sem_call(const gencode_out& o, const sem_call& a, const sem_call& b);

// The macro lines of the call under its conditions, joined by one space.
std::string string_sem_call(const archi& a, const gencode_out& o, const sem_call& c);
// The semaphore's name with the call's flag ("x_o_3_full").
std::string string_sem_name(const gencode_out& o, const sem_call& c);
// "main" for a main thread; "Communication (<medium definition>, <medium>,
// <gate>, <operators of the medium>)" for a communication thread.
std::string string_thread_name(const archi& a, const gencode_out& o, key thread);

// The active calls of the thread's loop phase, in order.
std::vector<sem_call> thread_calls(const gencode_out& o, key thread);

// Rule 1, per processor: the verdict and the duplicates, the last one found
// first.
struct uniqueness {
  key proc = -1;
  bool verdict = true;
  std::vector<sem_call> duplicates;
};
std::vector<uniqueness> check_gcout_uniqueness_sem_call(const archi& a, const gencode_out& o);

// Rule 2, per thread of each processor: the verdict and the violating calls.
struct intra_thread {
  key thread = -1;
  bool verdict = true;
  std::vector<sem_call> violations;
};
struct intra {
  key proc = -1;
  std::vector<intra_thread> threads;
};
std::vector<intra> check_gcout_intra_seq(const archi& a, const gencode_out& o);

// Rule 3, per processor: the verdict and the waits left without exactly one
// answer.
struct inter {
  key proc = -1;
  bool verdict = true;
  std::vector<sem_call> deadlocks;
};
std::vector<inter> check_gcout_inter_seq(const archi& a, const gencode_out& o);

// (verdict of the rule, report text) for rules 1, 2 and 3.
std::pair<bool, std::string> diag_check_gcout_uniqueness_sem_call(const archi& a, const gencode_out& o);
std::pair<bool, std::string> diag_check_gcout_intra_seq(const archi& a, const gencode_out& o);
std::pair<bool, std::string> diag_check_gcout_inter_seq(const archi& a, const gencode_out& o);

// Writes the three reports into "<dir>/<base>_check.diag" (the application's
// directory and base name, checked as the generated files' names are; the
// file is written whole, a temporary file renamed over it), then prints
// "\nRule 1 : true" (or false) and the two others on standard output, each
// followed by a line break. A file that cannot be written raises the file
// system's failure.
void check_gcout(const archi& a, const gencode_out& o);

}  // namespace Gen_check
