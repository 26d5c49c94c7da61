// Durations of operations on operator definitions and of transfers on medium
// definitions.
#include <charconv>
#include <cmath>
#include <iostream>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/printf.hpp"

namespace Architecture {

namespace {

// Nothing is checked here: callers pass the list through check_durations first. Entries of the
// table that the list doesn't name are left in place.
void add_operator_durations(Types::operator_definition& d, const std::vector<duration_entry>& l) {
  for (const auto& [key, duration] : l) d.durations.replace(key, duration);
}

// The data type name alone is the key; its library travels with the entry.
void add_medium_durations(Types::medium_definition& d, const std::vector<duration_entry>& l) {
  // Since the library is not part of the key, entries for liba/t and libb/t both go to the key t.
  for (const auto& [key, duration] : l) d.durations.replace(key.second, Types::medium_duration{duration, key.first});
}

// The shortest text that reads back as the same double.
std::string shortest(double x) {
  // The shortest form of a double needs at most 24 characters, so the buffer can't overflow and
  // the error code needs no test. to_chars writes no terminating zero, hence the string built from
  // two pointers.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

}  // namespace

// Stops at the first bad entry with a Failure and changes nothing, so callers run it on the whole
// list before they touch a table. An empty list passes, and so does infinity.
void check_durations(const char* kind, const std::string& definition, const std::vector<duration_entry>& l) {
  for (const auto& [key, duration] : l) {
    // NaN fails too, and so does -0, which would be written "-0".
    if (duration >= 0 && !std::signbit(duration)) continue;
    // An entry without a library is shown by its name alone, the others as library/name.
    const std::string item = key.first.empty() ? key.second : key.first + "/" + key.second;
    throw Failure(Printf::sprintf("%s %s: the duration of %s is %s; a duration is a number of 0 or more.", kind,
                                  definition, item, shortest(duration)));
  }
}

double operator_duration(const Types::operator_definition& d, const std::string& library, const std::string& name) {
  // find gives a pointer, so a stored duration of 0 is returned like any other, and only a missing
  // entry leads to the Failure below.
  if (const double* x = d.durations.find({library, name})) return *x;
  const std::string first =
      Printf::sprintf("No duration specified for operation %s/%s on operator %s.\n", library, name, d.name);
  throw Failure(Printf::sprintf(
      "%sIf this is a library operation, its duration must be specified in the library file and %s", first,
      "it won't be saved in the current Corvane file"));
}

double operator_reference_duration(const Types::operator_reference_ptr& r, const std::string& library,
                                   const std::string& name) {
  return operator_duration(*r->definition, library, name);
}

// The type is looked up by its name alone, matching how add_medium_durations stores it. A missing
// one raises Unable_To_Transfer with the type and the medium definition, not a Failure.
double media_duration(const Types::medium_definition_ptr& d, const std::string& type_name) {
  if (const auto* x = d->durations.find(type_name)) return x->duration;
  throw Unable_To_Transfer(type_name, d);
}

double medium_reference_duration(const Types::medium_reference_ptr& r, const std::string& type_name) {
  return media_duration(r->definition, type_name);
}

// Adds to the durations already there, where operator_durations_save starts from an empty table.
// One bad entry refuses the whole list before the definition is even looked up.
void operator_durations_add(const name_pair& definition, const std::vector<duration_entry>& l) {
  check_durations("Operator", definition.second, l);
  add_operator_durations(*Application::operatordef(definition.first, definition.second), l);
}

void medium_durations_add(const name_pair& definition, const std::vector<duration_entry>& l) {
  check_durations("Medium", definition.second, l);
  add_medium_durations(*Application::mediadef(definition.first, definition.second), l);
}

// Each operator definition has its own table keyed by library and operation name, so the new name
// has to be carried into all those of the current application.
void operator_durations_rename(const std::string& library, const std::string& old_name, const std::string& new_name) {
  for (const auto& d : Application::current().operator_definitions)
    d->durations.swap_keys({library, old_name}, {library, new_name});
}

void operator_durations_save(const std::string& library, const std::string& name,
                             const std::vector<duration_entry>& l) {
  // Must stay ahead of the clear below: a refused list then leaves the old durations as they were.
  check_durations("Operator", name, l);
  const auto d = Application::operatordef(library, name);
  d->durations.clear();
  add_operator_durations(*d, l);
}

void medium_durations_save(const std::string& library, const std::string& name, const std::vector<duration_entry>& l) {
  // As for operators, the check and the lookup both come before the clear, so a failure in either
  // loses no duration.
  check_durations("Medium", name, l);
  const auto d = Application::mediadef(library, name);
  d->durations.clear();
  add_medium_durations(*d, l);
}

// What counts is that an entry exists, not its value: an operation with a duration of 0 can be
// executed.
bool able_to_execute(const std::string& library, const std::string& name, const Types::operator_reference_ptr& r) {
  return r->definition->durations.mem({library, name});
}

std::vector<Types::operator_reference_ptr> operators_able_to_execute(const std::string& arch_library,
                                                                    const std::string& arch_name,
                                                                    const std::string& library,
                                                                    const std::string& name) {
  // Keeps the order of the architecture's operators; the result is empty when none of them has a
  // duration for the operation.
  std::vector<Types::operator_reference_ptr> out;
  for (const auto& r : Application::get_architecture(arch_library, arch_name)->operators)
    if (able_to_execute(library, name, r)) out.push_back(r);
  return out;
}

// Averages over the definitions that have a duration for the operation and ignores the others:
// with 2, 4 and a third definition without an entry, the result is 6 / 2 = 3.
double operator_duration_average(const std::string& library, const std::string& name) {
  double sum = 0.0, count = 0.0;
  for (const auto& d : Application::current().operator_definitions)
    if (const double* x = d->durations.find({library, name})) {
      sum += *x;
      count += 1.0;
    }
  // NaN means that no operator definition has a duration for it. It compares unequal even to
  // itself, so callers must test with std::isnan.
  return count == 0.0 ? std::nan("") : sum / count;
}

void debug_opr_durations(const Types::operator_definition& d) {
  std::cerr << "Durations on " << d.name << ": " << '\n';
  for (const auto& [key, duration] : d.durations)
    if (key.first.empty()) std::cerr << "[" << key.first << ", " << key.second << "]" << shortest(duration) << '\n';
  std::cerr.flush();
}

}  // namespace Architecture
