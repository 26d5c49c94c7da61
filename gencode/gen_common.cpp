#include "gencode/gen_common.hpp"

#include <fstream>
#include <iostream>

#include "application/basic.hpp"
#include "common/printf.hpp"
#include "graphs/adeq_dbg.hpp"

namespace Gen_common {

std::string margin(std::int64_t n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

std::string string_key(Tmap::key k) { return Printf::sprintf("[%d]", Tmap::int_(k)); }

// Keys and operation ids print alike.
std::string string_keys(const std::vector<Tmap::key>& keys) { return Adeq_dbg::string_adeq_ids(keys); }

std::string string_adeq_id(std::int64_t id) { return Adeq_dbg::string_adeq_id(id); }

std::string string_adeq_ids(const std::vector<std::int64_t>& ids) { return Adeq_dbg::string_adeq_ids(ids); }

bool equal_key(Tmap::key a, Tmap::key b) { return Tmap::compare_key(a, b) == 0; }

bool equal_opt_key(const std::optional<Tmap::key>& a, const std::optional<Tmap::key>& b) {
  return a && b && equal_key(*a, *b);
}

void os(std::ostream& channel, const std::string& text) {
  channel << text;
  channel.flush();
  const bool failed = !channel;
  // Only a file stream is closed: standard output and error stay usable for
  // the rest of the run.
  if (auto* file = dynamic_cast<std::ofstream*>(&channel)) file->close();
  else if (auto* both = dynamic_cast<std::fstream*>(&channel)) both->close();
  if (failed) throw Sys_error("Gen_common.os: the text could not be written");
}

void os(const std::string& text) { os(std::cout, text); }

// The generated files are named by the program beside the application: a
// link found at their name is replaced, never written through.
void os_file(const std::string& path, const std::string& text) {
  Basic::file_write(path, text, Basic::link_policy::replace);
}

void check_os_file(const std::string& path) { Basic::check_file_write(path, Basic::link_policy::replace); }

}  // namespace Gen_common
