/*
 * Writes flushed output, trims and formats text, does integer arithmetic checked against the
 * 63-bit range, and reports the program's path, the time, durations and internal errors. The
 * functions keep no state between calls and build on one another in short chains. Saved floats go
 * from the exact form to the file form to the plain "%.12g" form, each handling what the next
 * cannot. The least common multiple rests on the gcd and on the checked product and quotient,
 * whose results pass through one range check. Both internal_error overloads end in the same
 * throwing helper.
 */
#include "common/utils.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iostream>

#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Utils {

void os(const std::string& text) { os(std::cout, text); }

void os(std::ostream& out, const std::string& text) {
  out << text << '\n';
  out.flush();
}

void debug_message(int level, int verbosity, const std::function<std::string()>& text) {
  if (verbosity >= level) os(text());
}

void debug_print(int level, int verbosity, const std::function<void()>& action) {
  if (verbosity >= level) action();
}

std::string cut(std::string_view text, std::int64_t n) {
  if (n < 0) throw Invalid_argument("Utils.cut");
  // The sign test above comes first because a negative n would turn into a huge unsigned value
  // here and quietly give "".
  if (static_cast<std::uint64_t>(n) >= text.size()) return "";
  return std::string(text.substr(0, text.size() - static_cast<std::size_t>(n)));
}

std::string no_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::pair<std::string, std::string> split_string_at_char(std::string_view text, char c) {
  const std::size_t i = text.find(c);
  if (i == std::string_view::npos) return {"", std::string(text)};
  return {std::string(text.substr(0, i)), std::string(text.substr(i + 1))};
}

std::string shorten_long_names(std::string_view text, std::size_t limit) {
  const auto in_name = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
  };
  std::string out;
  // The reservation is capped at 64 KiB because a huge text may shrink to a few bytes; longer
  // output simply grows the string.
  out.reserve(std::min(text.size(), std::size_t{1} << 16));
  for (std::size_t i = 0; i < text.size();) {
    if (!in_name(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && in_name(text[j])) ++j;
    const std::size_t length = j - i;
    if (length <= limit) {
      out.append(text.substr(i, length));
    } else {
      // With limit 80, a name of 100 bytes keeps 40 and becomes those bytes followed by "...(100
      // bytes)". The name is longer than limit, so the index i + keep used below stays inside it.
      std::size_t keep = limit / 2;
      // Not inside a character: back to the start of the one at the cut.
      while (keep > 0 && (static_cast<unsigned char>(text[i + keep]) & 0xC0) == 0x80) --keep;
      out.append(text.substr(i, keep));
      out += "...(" + std::to_string(length) + " bytes)";
    }
    i = j;
  }
  return out;
}

std::string old_string_of_float(double x) { return Printf::sprintf("%.12g", x); }

std::string file_string_of_float(double x) {
  if (std::isinf(x)) return x > 0 ? "1e999" : "-1e999";
  return old_string_of_float(x);
}

std::string exact_file_string_of_float(double x) {
  std::string text = file_string_of_float(x);
  // Infinities must leave here: "1e999" is out of range for from_chars, so the fallback below
  // would replace it with "inf".
  if (!std::isfinite(x)) return text;
  double back = 0.0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), back);
  // The text is kept only if it is consumed whole and gives the same double. 0.1 passes as "0.1";
  // 0.1 + 0.2 prints as "0.3", which reads back as another double, so it goes on to to_chars.
  if (err == std::errc() && end == text.data() + text.size() && back == x) return text;
  // The shortest text that reads back exactly, in the C locale's form.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  // to_chars writes no terminating NUL, so the length comes from r.ptr.
  return std::string(buf, r.ptr);
}

Id_counter create() { return Id_counter(min_int); }
Id_counter create(std::int64_t start) { return Id_counter(start); }

namespace Math {

namespace {
// Callers compute in 128 bits, where a product of two 64-bit values always fits, so the test sees
// the exact result before it is narrowed.
std::int64_t checked(__int128 v) {
  if (v < min_int || v > max_int) throw Integer_overflow();
  return static_cast<std::int64_t>(v);
}
}  // namespace

std::int64_t safe_mul(std::int64_t a, std::int64_t b) {
  return checked(static_cast<__int128>(a) * static_cast<__int128>(b));
}

std::int64_t safe_div(std::int64_t a, std::int64_t b) {
  if (b == 0) throw Integer_overflow();
  // In 128 bits the quotient of any two 64-bit values is defined; C++
  // division truncates toward zero.
  return checked(static_cast<__int128>(a) / static_cast<__int128>(b));
}

// For 12 and 18 the pairs run (12, 18), (18, 12), (12, 6), (6, 0), giving 6. The sign follows the
// truncated remainders, so the result can be negative: pgcd(4, -6) is -2.
std::int64_t pgcd(std::int64_t a, std::int64_t b) {
  while (b != 0) {
    // The remainder by 1 or -1 is 0; computing it directly could overflow.
    const std::int64_t r = (b == 1 || b == -1) ? 0 : a % b;
    a = b;
    b = r;
  }
  return a;
}

std::int64_t ppcm(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  // Dividing first keeps the intermediate value small: for 12 and 18, 12 / 6 = 2, then 2 * 18 =
  // 36. The zero test above also ensures that the divisor is not 0.
  return safe_mul(safe_div(a, pgcd(a, b)), b);
}

std::int64_t ppcml(const std::vector<std::int64_t>& values) {
  if (values.empty()) throw Invalid_argument("ppcml called with an empty list of values");
  std::int64_t acc = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) acc = ppcm(acc, values[i]);
  return acc;
}

}  // namespace Math

std::optional<std::string> executable_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error and adds no NUL, so a completely filled buffer is
  // treated as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  if (localtime_r(&now, &t) == nullptr) throw Failure("Utils.timestamp: no local time");
  return Printf::sprintf("%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                         t.tm_min, t.tm_sec);
}

std::string string_of_duration(double seconds) {
  struct Unit {
    const char* name;
    double length;
  };
  // The order must stay largest first, since each unit takes its whole count and leaves the
  // remainder to the next: 3725 seconds gives 1 hour, then 125 gives 2 minutes, then 5.00 seconds.
  static constexpr Unit units[] = {{"day", 86400.0}, {"hour", 3600.0}, {"minute", 60.0}};
  std::string out;
  out.reserve(32);
  double s = seconds;
  for (const Unit& u : units) {
    if (s >= u.length) {
      const double n = std::floor(s / u.length);
      out += Printf::sprintf("%.0f %s(s) ", n, u.name);
      s -= n * u.length;
    }
  }
  out += Printf::sprintf("%.2f second(s)", s);
  return out;
}

namespace {
// The text of a caught exception: the message of a failure or of a system
// error, the printed form of any other.
std::string internal_error_text(const std::exception& e) {
  if (auto* f = dynamic_cast<const Failure*>(&e)) return f->message();
  if (auto* f = dynamic_cast<const Sys_error*>(&e)) return f->message();
  return exception_render(e);
}

[[noreturn]] void raise_internal_error(const std::string& text, std::string_view location) {
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s %s]"), text, location));
}
}  // namespace

void internal_error(std::string_view location, const std::exception& e) {
  raise_internal_error(internal_error_text(e), location);
}

void internal_error(std::string_view info, std::string_view location, const std::exception& e) {
  raise_internal_error(Printf::sprintf("%s (%s)", internal_error_text(e), info), location);
}

}  // namespace Utils
