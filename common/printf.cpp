/*
 * Turns a format and a list of typed arguments into text, running the C library only on small
 * specs rebuilt here. The formatter copies literal text up to each percent sign, has the parser
 * split off one conversion, checks the next argument's kind against it, and appends the result.
 * The parser also serves the function that lists a format's conversion characters, so both reject
 * the same malformed formats. Errors in a format or its arguments leave as Invalid_argument.
 */
#include "common/printf.hpp"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "common/failure.hpp"

namespace Printf {

namespace {

[[noreturn]] void bad(std::string_view fmt, const char* why) {
  throw Invalid_argument(std::string("Printf.sprintf: ") + why + " in format \"" + std::string(fmt) + "\"");
}

// One parsed conversion: its spec text without length modifiers, and its
// conversion character.
struct Spec {
  std::string flags_width_prec;  // "-08.3" etc.
  char conv;
  std::size_t end;  // index after the conversion character
};

Spec parse_spec(std::string_view fmt, std::size_t pos) {
  // fmt[pos] == '%'
  Spec sp{{}, 0, 0};
  std::size_t i = pos + 1;
  while (i < fmt.size() && std::strchr("-+ #0", fmt[i]) != nullptr) sp.flags_width_prec += fmt[i++];
  while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') sp.flags_width_prec += fmt[i++];
  if (i < fmt.size() && fmt[i] == '.') {
    sp.flags_width_prec += fmt[i++];
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') sp.flags_width_prec += fmt[i++];
  }
  while (i < fmt.size() && std::strchr("hlLqjzt", fmt[i]) != nullptr) ++i;
  // Length modifiers were skipped without being kept, because the caller picks its own to match
  // the widened argument. A star is not a digit, so "%*d" arrives here with '*' as its conversion
  // character and is refused below.
  if (i >= fmt.size()) bad(fmt, "incomplete conversion");
  sp.conv = fmt[i];
  sp.end = i + 1;
  if (std::strchr("diuxXocsfFeEgG%", sp.conv) == nullptr) bad(fmt, "unsupported conversion");
  if (sp.conv == '%' && !sp.flags_width_prec.empty()) bad(fmt, "malformed %%");
  return sp;
}

// A C locale used for every float conversion, whatever the process locale.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// The spec must hold exactly one conversion that reads a V, since snprintf cannot check this
// itself.
template <class V>
void append(std::string& out, const std::string& spec, V v) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
  if (n < 0) throw Invalid_argument("Printf.sprintf: encoding error");
  // The count n excludes the terminating NUL: 127 characters fit in buf, while 128 need the second
  // pass with 129 bytes.
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), v);
  out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string vformat(std::string_view fmt, std::span<const Arg> args) {
  std::string out;
  out.reserve(fmt.size() + 16);
  std::size_t next = 0;
  std::size_t i = 0;
  // This changes the calling thread's locale, so both the normal exit and the catch block must put
  // the old one back.
  locale_t old = uselocale(c_locale());
  try {
    while (i < fmt.size()) {
      const std::size_t pct = fmt.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(fmt.substr(i));
        break;
      }
      out.append(fmt.substr(i, pct - i));
      const Spec sp = parse_spec(fmt, pct);
      i = sp.end;
      if (sp.conv == '%') {
        out += '%';
        continue;
      }
      if (next >= args.size()) bad(fmt, "missing argument");
      const Arg& a = args[next++];
      const std::string base = "%" + sp.flags_width_prec;
      switch (sp.conv) {
        case 'd':
        case 'i':
          if (a.kind != Arg::Int) bad(fmt, "integer conversion of a non-integer");
          // Integers are stored as 64 bits, hence "ll": "%5hd" is formatted as "%5lld".
          append(out, base + "lld", static_cast<long long>(a.i));
          break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
          if (a.kind != Arg::Int) bad(fmt, "integer conversion of a non-integer");
          // A negative value wraps to 64 bits, so -1 under "%x" gives sixteen f's.
          append(out, base + "ll" + sp.conv, static_cast<unsigned long long>(a.i));
          break;
        case 'c':
          if (a.kind != Arg::Char && a.kind != Arg::Int) bad(fmt, "character conversion of a non-character");
          // Only the low byte is kept: 321 prints as 'A' (65).
          append(out, base + "c", static_cast<int>(static_cast<unsigned char>(a.i)));
          break;
        case 's':
          if (a.kind != Arg::Text) bad(fmt, "text conversion of a non-text");
          if (sp.flags_width_prec.empty()) {
            out.append(a.s);
          } else {
            // A view need not end in NUL, which snprintf's "%s" relies on, so it gets a terminated
            // copy.
            const std::string tmp(a.s);
            append(out, base + "s", tmp.c_str());
          }
          break;
        default:  // f F e E g G
          if (a.kind != Arg::Float) bad(fmt, "float conversion of a non-float");
          append(out, base + sp.conv, a.d);
          break;
      }
    }
  } catch (...) {
    uselocale(old);
    throw;
  }
  uselocale(old);
  if (next != args.size()) bad(fmt, "too many arguments");
  return out;
}

std::string conversions(std::string_view fmt) {
  std::string convs;
  std::size_t i = 0;
  while ((i = fmt.find('%', i)) != std::string_view::npos) {
    const Spec sp = parse_spec(fmt, i);
    convs += sp.conv;
    // Resuming after the whole conversion keeps the second sign of "%%" from starting another.
    i = sp.end;
  }
  return convs;
}

}  // namespace Printf
