// Plain-text dump of the generation output model (gencode/gen_out.hpp) for
// whoever debugs the generator: one text per table (buffers, semaphores,
// out-operations, threads, processors, optimisation trees), each with its
// banner and one block per entry in the table's iteration order.
//
// Short forms: a buffer "<data>.<buffer>.<name>" ("[3].[5].a_o"), a
// semaphore "<buffer>.<semaphore>.<name>", an out-operation
// "<adequation operation>.<in-operation>.<out-operation>", ids between
// square brackets; lists joined with "; ".
//
// The generation driver writes the six files after the architecture and
// input-model dumps, only at its debug level 1; its level is 0, so no dump
// is written in normal use.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_out.hpp"

namespace Gen_out_dbg {

using Gen_archi::archi;
using Gen_out::gencode_out;
using Tmap::key;

// Short forms.
std::string dbg_buf(const gencode_out& o, key id);
std::string dbg_bufs(const gencode_out& o, const std::vector<key>& ids);
std::string dbg_sem(const gencode_out& o, key id);
std::string dbg_sems(const gencode_out& o, const std::vector<key>& ids);
std::string dbg_out_opn(const gencode_out& o, key id);
std::string dbg_out_opns(const gencode_out& o, const std::vector<key>& ids);
// "if (<buffer> = <value>)", joined with "; ".
std::string dbg_conds(const gencode_out& o, const std::vector<Gen_out::out_cond>& l);
// "full", "empty"; "Suc", "Pre"; "Main", "Comm".
std::string string_flag(Gen_out::buf_flag f);
std::string string_sem_opn(Gen_out::sem_opn s);
std::string string_thread_kind(Gen_out::thread_kind k);
// A line break, then one line per chronometer or per semaphore call.
std::string string_chronos(const std::vector<Gen_out::chrono>& l);
std::string string_sem_calls(const gencode_out& o, const std::vector<Gen_out::sem_call>& l);
// The active calls as "\n  <conditions>  Suc1_(<semaphore>_full)"; an
// inactive call prints nothing.
std::string dbg_sem_calls(const gencode_out& o, const std::vector<Gen_out::sem_call>& l);
// The Loop and Trans operations of the processor's threads, counted once
// per phase.
std::int64_t alloc_chrono(const gencode_out& o, key proc);

// Record texts.
std::string string_buf(const archi& a, const gencode_out& o, key id);
std::string string_sem(const archi& a, const gencode_out& o, key id);
std::string string_out_opn(const archi& a, const gencode_out& o, key id);
std::string string_thr(const archi& a, const gencode_out& o, key id);
std::string string_proc(const archi& a, const gencode_out& o, key id);
std::string string_optim_node(const gencode_out& o, const Gen_out::optim_tree& t, key id);
std::string string_optim_tree(const gencode_out& o, const Gen_out::optim_tree& t);
std::string string_thr_optim_tree(const gencode_out& o, key thread);

// The tables.
std::string string_bufs(const archi& a, const gencode_out& o);
std::string string_sems(const archi& a, const gencode_out& o);
std::string string_out_opns(const archi& a, const gencode_out& o);
std::string string_thrs(const archi& a, const gencode_out& o);
std::string string_procs(const archi& a, const gencode_out& o);
std::string string_optim_trees(const archi& a, const gencode_out& o);

// Write a table to the channel (standard output by default), flush it and
// close a file channel (`Gen_common::os`).
void print_bufs(std::ostream& channel, const archi& a, const gencode_out& o);
void print_sems(std::ostream& channel, const archi& a, const gencode_out& o);
void print_out_opns(std::ostream& channel, const archi& a, const gencode_out& o);
void print_thrs(std::ostream& channel, const archi& a, const gencode_out& o);
void print_procs(std::ostream& channel, const archi& a, const gencode_out& o);
void print_optim_tree(std::ostream& channel, const archi& a, const gencode_out& o);
void print_bufs(const archi& a, const gencode_out& o);
void print_sems(const archi& a, const gencode_out& o);
void print_out_opns(const archi& a, const gencode_out& o);
void print_thrs(const archi& a, const gencode_out& o);
void print_procs(const archi& a, const gencode_out& o);
void print_optim_tree(const archi& a, const gencode_out& o);

// The model dumps of a generation, in the directory of the application and
// named after it: "<base>_archi.dbg", "<base>_datas.dbg",
// "<base>_in_opns.dbg", "<base>_bufs.dbg", "<base>_sems.dbg",
// "<base>_out_opns.dbg", "<base>_thrs.dbg", "<base>_procs.dbg" and
// "<base>_optim.dbg", in this order, each written whole (a temporary file
// renamed over it). The base name is checked as the generated files' names
// are (`Gen_file_names::check`) before anything is written. The driver calls
// this only at its debug level 1.
void write_model_dumps(const archi& a, const gencode_out& o);

}  // namespace Gen_out_dbg
