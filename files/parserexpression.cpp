#include "files/parserexpression.hpp"

#include <utility>
#include <vector>

namespace Parserexpression {

namespace {

using Lexerexpression::token;
using Lexerexpression::token_kind;

// The binding power of a binary operator; unary minus sits between the two
// levels: its operand takes in the operators of level 2, not those of level 1.
constexpr int additive = 1;
constexpr int multiplicative = 2;

// A recursive-descent parser holding one token of lookahead. Reading the
// lookahead never goes past the end of the expression: the token after the
// last one used is `EOE`, which leaves the buffer where it is.
class parser {
 public:
  parser(lexer_function lexer, Parsing::lexbuf& buf) : lexer_(lexer), buf_(buf) { shift(); }

  Symbolic::expression whole() {
    Symbolic::expression e = expr(additive);
    if (tok_.kind != token_kind::EOE) throw Parsing::Parse_error();
    return e;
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

  // A term followed by the binary operators of level `level` or tighter,
  // grouped to the left.
  Symbolic::expression expr(int level) {
    Symbolic::expression left = unary();
    for (const Symbolic::bin_op* op = binary(); op != nullptr && op->priority >= level; op = binary()) {
      const Symbolic::bin_op& o = *op;
      shift();
      Symbolic::expression right = expr(static_cast<int>(o.priority) + 1);
      left = Symbolic::Binop{o, std::move(left), std::move(right)};
    }
    return left;
  }

  // A term with its prefix operators. Every nesting passes here, so this is
  // where the depth is bounded.
  Symbolic::expression unary() {
    if (++depth_ > max_depth) throw Parsing::Parse_error("expression nested too deeply");
    Symbolic::expression e;
    switch (tok_.kind) {
      case token_kind::MINUS:
        shift();
        e = Symbolic::Unop{Symbolic::neg_op, expr(multiplicative)};
        break;
      case token_kind::CEIL:
        shift();
        e = Symbolic::Unop{Symbolic::ceil_op, unary()};
        break;
      default:
        e = primary();
    }
    --depth_;
    return e;
  }

  Symbolic::expression primary() {
    switch (tok_.kind) {
      case token_kind::NAME: {
        Symbolic::expression e = Symbolic::Var{std::move(tok_.text)};
        shift();
        return e;
      }
      case token_kind::FLOAT: {
        Symbolic::expression e = Symbolic::Float{tok_.value};
        shift();
        return e;
      }
      case token_kind::STRING: {
        Symbolic::expression e = Symbolic::String{std::move(tok_.text)};
        shift();
        return e;
      }
      case token_kind::LPAREN: {
        shift();
        Symbolic::expression e = expr(additive);
        expect(token_kind::RPAREN);
        return e;
      }
      case token_kind::LLIST: {
        shift();
        std::vector<Symbolic::expression> elements;
        if (tok_.kind != token_kind::RLIST) {
          elements.push_back(expr(additive));
          while (tok_.kind == token_kind::COMMA) {
            shift();
            elements.push_back(expr(additive));
          }
        }
        expect(token_kind::RLIST);
        return Symbolic::List{std::move(elements)};
      }
      case token_kind::BAR: {
        shift();
        Symbolic::expression e = expr(additive);
        expect(token_kind::BAR);
        return Symbolic::Card{std::move(e)};
      }
      default:
        throw Parsing::Parse_error();
    }
  }

  lexer_function lexer_;
  Parsing::lexbuf& buf_;
  token tok_;
  std::size_t depth_ = 0;
};

}  // namespace

Symbolic::expression expression(lexer_function lexer, Parsing::lexbuf& buf) {
  if (lexer == nullptr) throw Invalid_argument("Parserexpression.expression");
  return parser(lexer, buf).whole();
}

}  // namespace Parserexpression
