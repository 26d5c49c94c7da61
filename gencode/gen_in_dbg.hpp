// Plain-text dump of the generation input model (gencode/gen_in.hpp) for the
// developers of the generator: the data section and the in-operation
// section, each with its banner and one block per entry in the table's
// iteration order.
//
// Short forms: a data is "[<id>].<name>" ("[3].a_o"), an in-operation
// "[<adequation operation>].[<id>]" ("[5].[12]", "[-1].[12]" for an added
// wait). They also serve the output-model dump (gencode/gen_out_dbg.hpp).
//
// The generation driver writes the two sections into "<dir>/<base>_datas.dbg"
// and "<dir>/<base>_in_opns.dbg" only at its debug level 1; its level is 0,
// so neither file is written in normal use.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"

namespace Gen_in_dbg {

using Gen_in::gencode_in;
using Tmap::key;

// Short forms, lists joined with "; ", "" when absent.
std::string dbg_data(const gencode_in& m, key id);
std::string dbg_datas(const gencode_in& m, const std::vector<key>& ids);
std::string dbg_in_opn(const gencode_in& m, key id);
std::string dbg_in_opns(const gencode_in& m, const std::vector<key>& ids);
std::string dbg_opt_data(const gencode_in& m, const std::optional<key>& id);
std::string dbg_opt_in_opn(const gencode_in& m, const std::optional<key>& id);

// "Init", "Trans", "Loop", "End"; lists joined with "; ".
std::string string_phase(Gen_in::phase_kind p);
std::string string_phases(const std::vector<Gen_in::phase_kind>& l);
// "  name = <name>\tdir = <dir>\tinclude = include\tmacros= <files>\t".
std::string string_lib(const Gen_in::lib& l);
// A line break, then the libraries' texts joined by line breaks.
std::string string_libs(const std::vector<Gen_in::lib>& l);
// "Compute" ... "Wait"; "Ihm" ... "Waiting".
std::string string_opn_kind(Gen_in::opn_kind k);
std::string string_opn_origin(Gen_in::opn_origin o);
// Conditions "if (<data> = <value>)" joined with "; ".
std::string string_in_conds(const gencode_in& m, const std::vector<Gen_in::in_cond>& l);

// Record texts.
std::string string_data(const gencode_in& m, key id);
std::string string_in_opn(const Gen_archi::archi& a, const gencode_in& m, key id);

// The sections and the whole model.
std::string string_datas(const gencode_in& m);
std::string string_in_opns(const Gen_archi::archi& a, const gencode_in& m);
std::string string_gencode_in(const Gen_archi::archi& a, const gencode_in& m);

// Write a section to the channel (standard output by default), flush it and
// close a file channel (`Gen_common::os`).
void print_datas(std::ostream& channel, const gencode_in& m);
void print_datas(const gencode_in& m);
void print_in_opns(std::ostream& channel, const Gen_archi::archi& a, const gencode_in& m);
void print_in_opns(const Gen_archi::archi& a, const gencode_in& m);

}  // namespace Gen_in_dbg
