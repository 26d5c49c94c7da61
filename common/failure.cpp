/*
 * Turns exceptions into text, using a run-time cast to tell those derived from Exception from
 * standard ones.
 */
#include "common/failure.hpp"

std::string Exception::render() const {
  std::string out = name();
  const std::vector<Arg> as = args();
  if (as.empty()) return out;
  out += '(';
  for (std::size_t i = 0; i < as.size(); ++i) {
    if (i > 0) out += ", ";
    if (as[i].kind == Arg::Text)
      out += '"' + as[i].value + '"';
    else
      out += as[i].value;
  }
  out += ')';
  return out;
}

const char* Exception::what() const noexcept {
  // An exception escaping a noexcept function would terminate the program.
  try {
    what_ = message();
  } catch (...) {
    return "exception";
  }
  // The pointer refers to what_, so the next what() call on this object may invalidate it.
  return what_.c_str();
}

std::string exception_text(const std::exception& e) {
  if (auto* c = dynamic_cast<const Exception*>(&e)) return c->message();
  return e.what();
}

std::string exception_render(const std::exception& e) {
  if (auto* c = dynamic_cast<const Exception*>(&e)) return c->render();
  // Tested before the fallback, which would print it as a Failure.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out_of_memory";
  return std::string("Failure(\"") + e.what() + "\")";
}
