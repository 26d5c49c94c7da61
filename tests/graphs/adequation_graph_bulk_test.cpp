#include "graphs/adequation_graph_bulk.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"

namespace {

using namespace Adequation_spec;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::operation;
using Adeq_fixture::out;
namespace AT = Adequationtypes;

adeq_operation op(const std::string& name, std::int64_t copy_index) {
  static const AT::operation_class f = Adeq_fixture::calcul("f");
  return operation({"main", name}, f, {in("i"), out("o")}, {}, copy_index);
}

std::vector<std::string> state(const adequation_graph& g) {
  std::vector<std::string> out;
  for (const auto& [k, b] : g.index.bindings())
    out.push_back(string_of_path(k.path) + "#" + std::to_string(k.copy_index) + "=" + std::to_string(b.latest));
  for (const auto& [id, o] : operations(g))
    out.push_back(std::to_string(id) + " " + string_of_path(o->t_opn_path) + "#" + std::to_string(o->t_opn_copy_index));
  out.push_back("next " + std::to_string(g.next_id));
  return out;
}

// The graph made at once from the records, checked against the one made by
// adding them in turn: the same failure, or the same state. None when the
// records fail, each left as it was.
std::optional<adequation_graph> made_both_ways(const std::vector<adeq_operation>& ops) {
  adequation_graph one = create_graph();
  const std::string failure_one = failure_text([&] {
    for (const auto& o : ops) operation_add(one, o);
  });
  std::vector<adeq_operation> records = ops;
  std::optional<adequation_graph> all;
  const std::string failure_all = failure_text([&] {
    all = graph_of_records(records.size(), [&](adeq_id id) -> adeq_operation& { return records[static_cast<std::size_t>(id)]; });
  });
  EXPECT_EQ(failure_all, failure_one);
  if (failure_one != "(no failure)") {
    for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(records[i].t_opn_path, ops[i].t_opn_path);
    return std::nullopt;
  }
  EXPECT_TRUE(all);
  if (all) {
    EXPECT_EQ(state(*all), state(one));
  }
  return all;
}

// A graph made at once from records has the ids, index and records of one
// made by adding them in turn, and fails on a repeated key as the first
// refused addition would (random paths and copy indices, several repeated
// keys), with every record left where it was.
TEST(AdequationGraphBulk, RecordsMadeIntoAGraphAtOnceAreAsAddedOneByOne) {
  std::mt19937 rnd(5);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<adeq_operation> ops;
    const int n = pick(80);
    for (int i = 0; i < n; ++i) ops.push_back(op("o" + std::to_string(pick(round % 2 ? 1000 : 30)), pick(3)));
    std::optional<adequation_graph> all = made_both_ways(ops);
    if (!all) continue;
    // The next operation added follows them.
    EXPECT_EQ(operation_add(*all, op("late", 0)), n);
  }
}

// The same, on paths that the first bytes of their names do not tell apart:
// long common beginnings, names holding zero bytes, empty names, a path
// that begins another, one name against two.
TEST(AdequationGraphBulk, PathsWithLongCommonBeginningsOrZeroBytesSortAsAddedOneByOne) {
  const std::string long_start(40, 'x');
  const std::vector<std::vector<std::string>> paths = {
      {"main", long_start + "a"}, {"main", long_start + "b"}, {"main", long_start}, {"main", long_start, "c"},
      {long_start + "a"}, {long_start}, {"main"}, {"main", ""}, {"", "main"}, {"main", std::string("a\0b", 3)},
      {"main", std::string("a\0", 2)}, {"main", "a"}, {std::string("main\0a", 6)}, {"mai", "n"},
      {"Send_P1_P2,P3(/main/" + long_start + ".o)"}, {"Send_P1_P2,P3(/main/" + long_start + ".p)"}};
  static const AT::operation_class f = Adeq_fixture::calcul("f");
  std::mt19937 rnd(11);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rnd); };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::vector<adeq_operation> ops;
    for (std::size_t i = 0; i < 12; ++i)
      ops.push_back(operation(paths[pick(paths.size())], f, {in("i"), out("o")}, {}, static_cast<std::int64_t>(pick(8))));
    made_both_ways(ops);
  }
}

}  // namespace
