#include "files/parsing.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <locale.h>

#include "common/regular_file.hpp"

namespace Parsing {

lexbuf lexbuf::of_file(const std::string& file) { return lexbuf(Regular_file::read(file)); }

void lexbuf::advance_long(std::size_t n) {
  if (n > text_.size() - pos_) throw Invalid_argument("Parsing.lexbuf.advance");
  const char* start = text_.data() + pos_;
  const char* end = start + n;
  for (const char* p = start; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) ++line_;
  pos_ += n;
}

void lexbuf::back(std::size_t n) {
  if (n > pos_) throw Invalid_argument("Parsing.lexbuf.back");
  const char* start = text_.data() + pos_ - n;
  const char* end = text_.data() + pos_;
  for (const char* p = start; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) --line_;
  pos_ -= n;
}

namespace {

// The value of a lexeme of digits with an optional fraction (no exponent)
// and at most 15 digits in all, or none for any other lexeme. Its digits
// make an integer below 2^53 and its fraction a power of ten up to 10^15,
// both exact as doubles, so one division rounds the value as strtod does.
std::optional<double> short_decimal(std::string_view lexeme) {
  static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !lexeme.empty() && lexeme[0] == '-';
  if (!lexeme.empty() && (lexeme[0] == '-' || lexeme[0] == '+')) i = 1;
  std::uint64_t digits = 0;
  std::size_t count = 0, fraction = 0;
  bool point = false;
  for (; i < lexeme.size(); ++i) {
    const char c = lexeme[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return std::nullopt;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  const double x = static_cast<double>(digits) / powers[fraction];
  return negative ? -x : x;
}

}  // namespace

double float_of_lexeme(std::string_view lexeme) {
  if (const std::optional<double> x = short_decimal(lexeme)) return *x;
  // strtod follows the locale's decimal point; strtod_l with the C locale
  // does not. The locale object is made once and kept for the whole run.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) throw Failure("Parsing.float_of_lexeme: no C locale");
  const std::string text(lexeme);
  char* end = nullptr;
  const double x = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size()) throw Invalid_argument("Parsing.float_of_lexeme");
  return x;
}

}  // namespace Parsing
