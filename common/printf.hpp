// printf-style formatting with a type check of every conversion.
//
// The system's texts are printf formats ("Internal error [%s %s]", "%.12g"),
// and some of them come from the lexicon file, outside the program. They are
// never handed to the C library's printf as they are: `Printf::sprintf`
// parses the format itself, checks each conversion against the type of its
// argument and the number of arguments, and formats one conversion at a
// time in the C locale (a float is written with a dot whatever the user's
// locale says).
//
// Conversions: d i u x X o c (integers; c also takes a character),
// s (texts), f F e E g G (floats), %% (a percent sign). Flags "-+ #0", a
// width and a precision written as digits, and the length modifiers h l L q
// j z t are accepted; '*' widths and %n are refused. A mismatch raises
// Invalid_argument("Printf.sprintf: ...").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Printf {

struct Arg {
  enum Kind { Int, Float, Text, Char };
  Kind kind;
  std::int64_t i = 0;
  double d = 0.0;
  std::string_view s;

  Arg(char c) : kind(Char), i(static_cast<unsigned char>(c)) {}
  Arg(bool b) : kind(Int), i(b ? 1 : 0) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
  Arg(T v) : kind(Int), i(static_cast<std::int64_t>(v)) {}
  template <class T>
    requires std::is_floating_point_v<T>
  Arg(T v) : kind(Float), d(static_cast<double>(v)) {}
  Arg(const char* v) : kind(Text), s(v) {}
  Arg(const std::string& v) : kind(Text), s(v) {}
  Arg(std::string_view v) : kind(Text), s(v) {}
};

// Formats `fmt` with `args`; raises Invalid_argument on a conversion that
// does not match its argument, a missing argument or an extra one.
std::string vformat(std::string_view fmt, std::span<const Arg> args);

template <class... A>
std::string sprintf(std::string_view fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return vformat(fmt, {});
  } else {
    const Arg arr[] = {Arg(args)...};
    return vformat(fmt, arr);
  }
}

// The conversion characters of a format in order ("%5d and %s" gives "ds";
// "%%" gives "%"), or an Invalid_argument when the format is malformed.
std::string conversions(std::string_view fmt);

}  // namespace Printf
