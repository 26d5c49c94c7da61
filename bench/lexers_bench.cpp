// Reading application text of growing size: the tokens of a file of many
// port lines with their embedded sizes, and one long expression. Each should
// grow linearly with the size. The memory of an expression read, per byte
// of its text, too.
#include <malloc.h>

#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "files/cvn_lexer.hpp"
#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"
#include "files/parsing.hpp"

namespace {

// n port lines "? int[2*n+i] pi 1 @10,-20; # c", lexed as the file grammar
// would, each size read by the expression grammar.
std::string port_lines(int n) {
  std::string text = "def algorithm F<n> :\n";
  for (int i = 0; i < n; ++i) text += " ? int[2*n+" + std::to_string(i) + "] p" + std::to_string(i) + " 1 @10,-20;\n";
  return text + "description : \"a description\"\n";
}

void BM_file_tokens(benchmark::State& state) {
  const std::string text = port_lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Parsing::lexbuf buf(text);
    Cvn_lexer::stream s(buf);
    std::size_t count = 0;
    for (Cvn_lexer::token t = s.next(); t.kind != Cvn_lexer::token_kind::EOF_TOKEN; t = s.next()) {
      ++count;
      if (t.kind == Cvn_lexer::token_kind::LDIM) benchmark::DoNotOptimize(s.embedded_expression());
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

// a0*2+a1*2+...: a left-nested sum read in one pass.
void BM_long_expression(benchmark::State& state) {
  std::string text = "a0";
  for (int i = 1; i < state.range(0); ++i) text += "+a" + std::to_string(i) + "*2";
  for (auto _ : state) {
    Parsing::lexbuf buf(text);
    benchmark::DoNotOptimize(Parserexpression::expression(&Lexerexpression::lexer, buf));
  }
  state.SetComplexityN(state.range(0));
}

// The memory one expression read takes, per byte of its text, while it is
// alive (the "bytes_per_input_byte" counter): n terms of 1+1+...+1
// (a number that recurs) and of a0+a1+... (names that do not).
void expression_memory(benchmark::State& state, const std::string& text) {
  double per_byte = 0;
  for (auto _ : state) {
    const std::size_t before = ::mallinfo2().uordblks;
    Symbolic::expression e = [&] {
      Parsing::lexbuf buf(text);
      return Parserexpression::expression(&Lexerexpression::lexer, buf);
    }();
    per_byte = static_cast<double>(::mallinfo2().uordblks - before) / static_cast<double>(text.size());
    benchmark::DoNotOptimize(e);
  }
  state.counters["bytes_per_input_byte"] = per_byte;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

void BM_sum_of_ones(benchmark::State& state) {
  std::string text = "1";
  for (int i = 1; i < state.range(0); ++i) text += "+1";
  expression_memory(state, text);
}

void BM_sum_of_names(benchmark::State& state) {
  std::string text = "a0";
  for (int i = 1; i < state.range(0); ++i) text += "+a" + std::to_string(i);
  expression_memory(state, text);
}

BENCHMARK(BM_sum_of_ones)->RangeMultiplier(10)->Range(10000, 100000)->Complexity();
BENCHMARK(BM_sum_of_names)->RangeMultiplier(10)->Range(10000, 100000)->Complexity();
BENCHMARK(BM_file_tokens)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_long_expression)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
