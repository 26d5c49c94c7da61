#include "files/parserexpression.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace Parserexpression {

namespace {

using Lexerexpression::token;
using Lexerexpression::token_kind;
using Symbolic::expression;

// The binding power of a binary operator; unary minus sits between the two
// levels: its operand takes in the operators of level 2, not those of level 1.
constexpr int additive = 1;
constexpr int multiplicative = 2;

// What a frame of the stack waits for.
enum class frame_kind : std::uint8_t {
  Expr,   // the binary operators of `level` or tighter after a term
  Neg,    // the operand of a unary minus
  Ceil,   // the operand of a ceiling
  Paren,  // the ")" after an expression
  List,   // the next element of a list, or its "}"
  Card,   // the "|" after an expression
};

struct frame {
  frame_kind kind;
  int level = 0;
  // Expr: the operator waiting for its right operand, and its left one.
  const Symbolic::bin_op* op = nullptr;
  expression left;
};

// Names and numbers recur in an expression ("1+1+...", "n*n"): a small
// table of the latest leaves lets them share one node. A miss only costs a
// new node, so the table stays small.
class leaf_cache {
 public:
  expression name(std::string&& text) {
    expression& slot = slots_[std::hash<std::string_view>{}(text) % slots_.size()];
    const Symbolic::Var* v = slot.get_if<Symbolic::Var>();
    if (v == nullptr || v->name != text) slot = Symbolic::Var{std::move(text)};
    return slot;
  }
  expression number(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    expression& slot = slots_[(bits ^ (bits >> 29)) % slots_.size()];
    const Symbolic::Float* f = slot.get_if<Symbolic::Float>();
    if (f == nullptr || std::bit_cast<std::uint64_t>(f->value) != bits) slot = Symbolic::Float{x};
    return slot;
  }

 private:
  std::array<expression, 61> slots_;
};

// A shift-reduce reader with one token of lookahead and its own stack of
// frames: the frames stand for the calls of a recursive-descent reader
// (expr, unary, primary), so it builds the same trees. Reading the
// lookahead never goes past the end of the expression: the token after the
// last one used is `EOE`, which leaves the buffer where it is.
class parser {
 public:
  parser(lexer_function lexer, Parsing::lexbuf& buf) : lexer_(lexer), buf_(buf) { shift(); }

  expression whole() {
    open_expr(additive);
    for (;;) {
      expression v = operand();
      if (reduce(v)) return v;
    }
  }

 private:
  void shift() { tok_ = lexer_(buf_); }

  void expect(token_kind k) {
    if (tok_.kind != k) throw Parsing::Parse_error();
    shift();
  }

  // The binary operator of the lookahead, or nullptr.
  const Symbolic::bin_op* binary() const {
    switch (tok_.kind) {
      case token_kind::PLUS: return &Symbolic::add_op;
      case token_kind::MINUS: return &Symbolic::sub_op;
      case token_kind::TIMES: return &Symbolic::mul_op;
      case token_kind::DIV: return &Symbolic::div_op;
      default: return nullptr;
    }
  }

  // ---- Bounds

  void term() {
    if (++terms_ > max_terms)
      throw Parsing::Parse_error("expression of more than " + std::to_string(max_terms) + " terms");
    // The expressions of one text together: many expressions each under
    // the bound would otherwise hold memory without end.
    if (buf_.count_term() > max_terms)
      throw Parsing::Parse_error("expressions of more than " + std::to_string(max_terms) + " terms in all");
  }
  void push(frame_kind k, int level = 0) {
    if (k == frame_kind::Paren) {
      ++parens_;
    } else if (k != frame_kind::Expr) {
      ++open_;
    }
    if (open_ > max_depth || parens_ > max_depth + 2) throw Parsing::Parse_error("expression nested too deeply");
    stack_.push_back(frame{k, level, nullptr, {}});
  }
  void pop() {
    const frame_kind k = stack_.back().kind;
    if (k == frame_kind::Paren) {
      --parens_;
    } else if (k != frame_kind::Expr) {
      --open_;
    }
    stack_.pop_back();
  }
  void open_expr(int level) { push(frame_kind::Expr, level); }

  // ---- Reading

  // One term with its prefix operators: the frames of the prefixes, of the
  // parentheses, lists and cardinals opened before it are pushed, and the
  // first complete term (a name, a number, a text or an empty list) is
  // returned.
  expression operand() {
    for (;;) {
      switch (tok_.kind) {
        case token_kind::MINUS:
          shift();
          push(frame_kind::Neg);
          open_expr(multiplicative);
          break;
        case token_kind::CEIL:
          shift();
          push(frame_kind::Ceil);
          break;
        case token_kind::LPAREN:
          shift();
          push(frame_kind::Paren);
          open_expr(additive);
          break;
        case token_kind::LLIST:
          shift();
          if (tok_.kind == token_kind::RLIST) {
            shift();
            term();
            return Symbolic::List{};
          }
          push(frame_kind::List);
          lists_.emplace_back();
          open_expr(additive);
          break;
        case token_kind::BAR:
          shift();
          push(frame_kind::Card);
          open_expr(additive);
          break;
        case token_kind::NAME: {
          term();
          expression e = leaves_.name(std::move(tok_.text));
          shift();
          return e;
        }
        case token_kind::FLOAT: {
          term();
          expression e = leaves_.number(tok_.value);
          shift();
          return e;
        }
        case token_kind::STRING: {
          term();
          expression e = Symbolic::String{std::move(tok_.text)};
          shift();
          return e;
        }
        default:
          throw Parsing::Parse_error();
      }
    }
  }

  // Hands the complete term `v` to the frames that wait for it, finishing
  // every frame it completes. False when a frame needs another operand
  // (its frames are pushed); true when the whole expression is `v`.
  bool reduce(expression& v) {
    for (;;) {
      frame& f = stack_.back();
      switch (f.kind) {
        case frame_kind::Expr:
          if (f.op != nullptr) {
            term();
            v = Symbolic::Binop{*f.op, std::move(f.left), std::move(v)};
            f.op = nullptr;
            --open_;
          }
          if (const Symbolic::bin_op* op = binary(); op != nullptr && op->priority >= f.level) {
            shift();
            f.op = op;
            f.left = std::move(v);
            ++open_;
            open_expr(static_cast<int>(op->priority) + 1);
            return false;
          }
          pop();
          if (stack_.empty()) {
            if (tok_.kind != token_kind::EOE) throw Parsing::Parse_error();
            return true;
          }
          break;
        case frame_kind::Neg:
          term();
          v = Symbolic::Unop{Symbolic::neg_op, std::move(v)};
          pop();
          break;
        case frame_kind::Ceil:
          term();
          v = Symbolic::Unop{Symbolic::ceil_op, std::move(v)};
          pop();
          break;
        case frame_kind::Paren:
          expect(token_kind::RPAREN);
          pop();
          break;
        case frame_kind::List:
          lists_.back().push_back(std::move(v));
          if (tok_.kind == token_kind::COMMA) {
            shift();
            open_expr(additive);
            return false;
          }
          expect(token_kind::RLIST);
          term();
          v = Symbolic::List{std::move(lists_.back())};
          lists_.pop_back();
          pop();
          break;
        case frame_kind::Card:
          expect(token_kind::BAR);
          term();
          v = Symbolic::Card{std::move(v)};
          pop();
          break;
      }
    }
  }

  lexer_function lexer_;
  Parsing::lexbuf& buf_;
  token tok_;
  std::vector<frame> stack_;
  std::vector<std::vector<expression>> lists_;  // the elements of the open lists
  leaf_cache leaves_;
  std::size_t open_ = 0;    // open terms: the nesting
  std::size_t parens_ = 0;  // open parentheses
  std::size_t terms_ = 0;
};

}  // namespace

Symbolic::expression expression(lexer_function lexer, Parsing::lexbuf& buf) {
  if (lexer == nullptr) throw Invalid_argument("Parserexpression.expression");
  return parser(lexer, buf).whole();
}

}  // namespace Parserexpression
