// The failures shared by the whole system.
//
// Every failure derives from `Exception`, which carries the failure's name
// and the rendering of its arguments, so that a top level can print any of
// them as "Name(arg1, arg2)": a text between double quotes (unescaped), a
// number in decimal, any other value as "_". A failure without arguments
// prints as its bare name.
//
// Three general failures serve every unit: `Failure` (a message shown to the
// user), `Invalid_argument` (misuse; the message names the unit and the
// operation) and `Not_found` (an absent item). `Sys_error` reports a failed
// operation of the file system. Units add their named failures by deriving
// from `Exception` (or from one of these when a caller catches the general
// one too).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class Exception : public std::exception {
 public:
  // One rendered argument of a failure.
  struct Arg {
    enum Kind { Text, Number, Other };
    Kind kind;
    std::string value;
    static Arg text(std::string s) { return {Text, std::move(s)}; }
    static Arg number(std::int64_t n) { return {Number, std::to_string(n)}; }
    static Arg other() { return {Other, "_"}; }
  };

  // The failure's name as the top level prints it ("Failure",
  // "Read.Error", "Utils.Math.Integer_overflow").
  virtual std::string name() const = 0;
  // Its arguments, in order.
  virtual std::vector<Arg> args() const { return {}; }

  // "Name" or "Name(args)", arguments separated by ", ".
  std::string render() const;
  // The text a user reads: the message of a message failure, the rendering
  // of any other.
  virtual std::string message() const { return render(); }

  const char* what() const noexcept override;

 private:
  mutable std::string what_;
};

// Base of the failures that carry one message text.
class Message_exception : public Exception {
 public:
  explicit Message_exception(std::string msg) : msg_(std::move(msg)) {}
  const std::string& msg() const { return msg_; }
  std::vector<Arg> args() const override { return {Arg::text(msg_)}; }
  std::string message() const override { return msg_; }

 private:
  std::string msg_;
};

// The general failure with a text.
class Failure : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Failure"; }
};

// Misuse of an operation; the text names the unit and the operation.
class Invalid_argument : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Invalid_argument"; }
};

// An absent item.
class Not_found : public Exception {
 public:
  std::string name() const override { return "Not_found"; }
};

// A failed operation of the file system or of a process; the text names the
// file and the reason ("f.cvn: No such file or directory").
class Sys_error : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Sys_error"; }
};

// The end of an input reached while more was expected.
class End_of_file : public Exception {
 public:
  std::string name() const override { return "End_of_file"; }
};

// The text of any exception: `Exception::message` for ours, what() for the
// standard ones.
std::string exception_text(const std::exception& e);
// The top-level rendering of any exception: `Exception::render` for ours,
// "Failure(\"what\")" for the standard ones.
std::string exception_render(const std::exception& e);
