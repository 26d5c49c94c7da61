// The lists of the application kept with an index by name: the index must
// answer as a walk over the list would, after any sequence of creations,
// deletions and closes.
#include "application/indexed_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"

namespace {

using App_fixture::failure_text;
using Types::attachtype;

// ---------------------------------------------------------------------------
// The list on its own, with records sharing a key

struct item {
  // The key of the index, read through Application::name_of. Several records may share it.
  std::string name;
  // Tells records with the same name apart, so a test can see which of them was found and in what
  // order they stand.
  int serial;
};
using item_ptr = std::shared_ptr<item>;
using item_list = Indexed_list::list<item_ptr, std::string, Application::name_of>;

// Walks the list itself, not the index, and so gives an independent view of the order.
std::vector<int> serials(const item_list& l) {
  std::vector<int> out;
  for (const auto& x : l) out.push_back(x->serial);
  return out;
}

TEST(IndexedList, FindsTheFirstOfAKeyInListOrder) {
  item_list l;
  int serial = 0;
  auto make = [&serial](const char* name) { return std::make_shared<item>(item{name, serial++}); };
  l.push_back(make("a"));   // 0
  l.push_back(make("b"));   // 1
  // Goes in front of record 0, so the index has to put it ahead of an older record of the same
  // key. Order in the list decides, not time of insertion.
  l.push_front(make("a"));  // 2
  l.push_back(make("a"));   // 3
  l.push_front(make("c"));  // 4
  // The list grows as 0; 0 1; 2 0 1; 2 0 1 3; 4 2 0 1 3. The first "a" is therefore record 2, and
  // the records named "a" come out as 2, 0, 3.
  EXPECT_EQ(serials(l), (std::vector<int>{4, 2, 0, 1, 3}));
  EXPECT_TRUE(l.index_agrees());
  EXPECT_EQ(l.find("a")->serial, 2);
  EXPECT_EQ(l.find("missing"), nullptr);
  EXPECT_FALSE(l.contains("missing"));
  std::vector<int> as;
  for (const auto& x : l.find_all("a")) as.push_back(x->serial);
  EXPECT_EQ(as, (std::vector<int>{2, 0, 3}));

  // Removing some records of a key keeps the others in their order.
  const auto removed = l.remove_if("a", [](const item_ptr& x) { return x->serial != 0; });
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(serials(l), (std::vector<int>{4, 0, 1}));
  EXPECT_EQ(l.find("a")->serial, 0);
  EXPECT_TRUE(l.index_agrees());
  // Removing an unknown key is no failure and returns nothing.
  EXPECT_TRUE(l.remove("missing").empty());
  l.remove("a");
  EXPECT_FALSE(l.contains("a"));
  EXPECT_EQ(serials(l), (std::vector<int>{4, 1}));
  EXPECT_TRUE(l.index_agrees());

  // A copy has its own index; a moved list keeps its index.
  item_list copy = l;
  // If the copy shared its index with l, this removal would upset l, so both lists are checked
  // after it.
  copy.remove("b");
  EXPECT_TRUE(copy.index_agrees());
  EXPECT_EQ(serials(copy), (std::vector<int>{4}));
  EXPECT_EQ(serials(l), (std::vector<int>{4, 1}));
  EXPECT_TRUE(l.index_agrees());
  // Assignment over a list that already has content has to replace its index too. The move that
  // follows then takes the list and index together.
  copy = l;
  item_list moved = std::move(copy);
  EXPECT_EQ(moved.find("b")->serial, 1);
  moved.remove("c");
  EXPECT_TRUE(moved.index_agrees());
  EXPECT_EQ(serials(moved), (std::vector<int>{1}));

  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.find("b"), nullptr);
  EXPECT_TRUE(l.index_agrees());
}

// ---------------------------------------------------------------------------
// The application's lists through the operations of the model, against a
// plain model of what they should hold

// What the lists should hold: (library, name) of each record in list order,
// and for groups (name, temporary) and the bindings oldest first.
struct expected_model {
  // New definitions go to the front here and new architectures to the end of their list, and check
  // compares the order as well as the content.
  std::vector<Types::name_pair> operators;  // newest first
  std::vector<Types::name_pair> media;      // newest first
  std::vector<Types::name_pair> architectures;
  std::vector<std::pair<std::string, bool>> groups;
  // One key can stand here several times, as attaching does not remove an earlier binding. The
  // latest one answers lookups.
  std::vector<std::pair<Application::og_index::key, std::string>> bindings;
  // Kept apart from the bindings because the two can differ: detaching takes out every equal
  // member of a group but a single binding.
  std::map<std::string, std::vector<Application::og_index::key>> members;  // of each group

  static bool has(const std::vector<Types::name_pair>& l, const Types::name_pair& k) {
    return std::find(l.begin(), l.end(), k) != l.end();
  }
  bool has_group(const std::string& name) const {
    return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
  }
  // The latest binding of the key.
  std::optional<std::string> binding(const Types::ref_path& path, attachtype t) const {
    // Walks from the newest entry backwards, so the first match is the latest binding.
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->first == Application::og_index::key{path, t}) return it->second;
    return std::nullopt;
  }
  void remove_latest(const Types::ref_path& path, attachtype t) {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->first == Application::og_index::key{path, t}) {
        // erase needs a forward iterator, and base() of a reverse one points one place further on.
        // With three bindings and a match at index 1, it.base() is index 2 and next(it).base() is
        // index 1. The return must follow at once, since erasing invalidates the loop's iterator.
        bindings.erase(std::next(it).base());
        return;
      }
  }
  // Detaching as the groups do: nothing unless the key (path, type) is
  // bound; then the group of its latest binding loses its members equal to
  // the key, and the index that binding, together.
  void detach(const Types::ref_path& path, attachtype t) {
    // The group has to be read before the binding goes. If a key was attached to g1 and then to
    // g2, detaching clears it from the members of g2 and drops that binding, after which a lookup
    // finds g1 again.
    const auto g = binding(path, t);
    if (!g) return;
    std::erase(members[*g], Application::og_index::key{path, t});
    remove_latest(path, t);
  }
  void attach(const Types::ref_path& path, attachtype t, const std::string& g) {
    bindings.push_back({{path, t}, g});
    members[g].push_back({path, t});
  }
};

// Drives the application and the plain model side by side: step makes one random change to both,
// and check compares them. A new operation in step has to update the model too, or the next check
// fails.
class ModelIndexTest : public App_fixture::Test {
 protected:
  // A fixed seed makes a build repeat the same sequence on each run, so a reported step number can
  // be reached again.
  std::mt19937 random{20240611};
  expected_model model;

  // Gives a number from 0 to n - 1. The distribution includes both bounds, and n has to be at
  // least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  // Few names and two libraries, so that creations often meet a name in use.
  Types::name_pair any_key() {
    // Two libraries times six letters make 12 possible keys, with the empty library drawn about
    // two times in three.
    return {pick(3) == 0 ? "lib" : "", std::string(1, static_cast<char>('a' + pick(6)))};
  }
  std::string any_group() { return "g" + std::to_string(pick(6)); }
  // Five paths, r0 to r4. The loop in check runs over the same five and must grow with this range.
  Types::ref_path any_path() { return {"main", "r" + std::to_string(pick(5))}; }
  attachtype any_type() { return Types::all_attachtypes[static_cast<std::size_t>(pick(6))]; }

  // Cases 0 to 12 are operations and 13 falls to the default. Failure texts are compared as well,
  // so a call that should be refused must be refused for the expected reason.
  void step() {
    switch (pick(14)) {
      case 0: {  // operator definition
        const auto k = any_key();
        const std::string text = failure_text([&] {
          Architecture::operator_definition_create(k.first, k.second, {{"m", "g0"}}, {{{"", "f"}, 1.0}}, "", {});
        });
        if (expected_model::has(model.operators, k)) {
          // The message gives the name without the library, although the key that clashed is the
          // pair of both.
          EXPECT_EQ(text, "Operator " + k.second + " already defined: ignoring second definition.");
        } else {
          EXPECT_EQ(text, "(no failure)");
          model.operators.insert(model.operators.begin(), k);
        }
        break;
      }
      case 1: {  // medium definition
        const auto k = any_key();
        const std::string text = failure_text(
            [&] { Architecture::medium_definition_create(k.first, k.second, Types::bustype::SamMP, {}, ""); });
        if (expected_model::has(model.media, k)) {
          EXPECT_EQ(text, "Medium " + k.second + " defined twice: ignoring second definition.");
        } else {
          EXPECT_EQ(text, "(no failure)");
          model.media.insert(model.media.begin(), k);
        }
        break;
      }
      case 2: {  // operator definition deleted, with the references to it
        const auto k = any_key();
        const std::string text = failure_text([&] { Architecture::operator_definition_delete(k.first, k.second); });
        if (expected_model::has(model.operators, k)) {
          EXPECT_EQ(text, "(no failure)");
          // Only the definition leaves the model. Architectures that referred to it remain, so
          // their list is unchanged.
          std::erase(model.operators, k);
        } else {
          EXPECT_EQ(text, "Operator definition " + Basic::string_of_ref_type(k.first, k.second) + " doesn't exist.");
        }
        break;
      }
      case 3: {
        const auto k = any_key();
        const std::string text = failure_text([&] { Architecture::media_definition_delete(k.first, k.second); });
        if (expected_model::has(model.media, k)) {
          EXPECT_EQ(text, "(no failure)");
          std::erase(model.media, k);
        } else {
          EXPECT_EQ(text, "Media definition " + Basic::string_of_ref_type(k.first, k.second) + " doesn't exist.");
        }
        break;
      }
      case 4: {  // architecture of one operator of a definition that may be absent
        const auto k = any_key();
        const auto def = any_key();
        const std::string text = failure_text([&] {
          Architecture::architecture_create(k.first, k.second, {{"P", def, Types::No_coord{}}}, "P", {}, {},
                                            Types::No_coord{}, "");
        });
        if (expected_model::has(model.architectures, k)) {
          EXPECT_EQ(text, "Architecture " + k.second + " defined twice : ignoring second definition.");
        } else {
          // Recorded before the text is compared: the architecture is kept even if its operator's
          // definition is missing and a failure is reported. A second definition under the same
          // key, in contrast, adds nothing.
          model.architectures.push_back(k);
          EXPECT_EQ(text, expected_model::has(model.operators, def)
                              ? "(no failure)"
                              : "\nOperator definition " + Basic::string_of_ref_type(def.first, def.second) +
                                    " doesn't exist.");
        }
        break;
      }
      case 5: {
        const auto k = any_key();
        // Deleting an architecture that does not exist is no failure, so the call is made without
        // looking at the model first.
        Architecture::architecture_delete(k.first, k.second);
        std::erase(model.architectures, k);
        break;
      }
      case 6: {  // group, user or temporary
        const std::string g = any_group();
        const bool tmp = pick(2) == 0;
        Og::create_with_tmp_field(tmp, g);
        // Creating a group that exists changes nothing, and its temporary flag stays as first
        // given.
        if (!model.has_group(g)) model.groups.emplace_back(g, tmp);
        break;
      }
      case 7: {
        const std::string g = any_group();
        Og::delete_(g);
        std::erase_if(model.groups, [&](const auto& x) { return x.first == g; });
        // Bindings to the group go wherever they stand in the list, so an older binding of the
        // same key to another group can become the latest.
        std::erase_if(model.bindings, [&](const auto& b) { return b.second == g; });
        // Without this, a group created later under the same name would seem to inherit the old
        // members.
        model.members.erase(g);
        break;
      }
      case 8: {  // a group defined by the file, with a few members
        const std::string g = any_group();
        std::vector<std::pair<Types::ref_path, attachtype>> members;
        for (int n = pick(5); n > 0; --n) members.emplace_back(any_path(), any_type());
        Og::xsc_define(g, members);
        if (!model.has_group(g)) model.groups.emplace_back(g, false);
        // Members are taken one by one, each detached before it is attached. If a key occurs twice
        // in the list, the second pass removes the first entry, and the key ends up once, at its
        // later place.
        for (const auto& [path, t] : members) {
          model.detach(path, t);
          model.attach(path, t, g);
        }
        break;
      }
      case 9: {
        const std::string g = any_group();
        const auto path = any_path();
        const auto t = any_type();
        if (model.has_group(g)) {
          // Attaches without detaching first, so bindings of one key pile up and a group can hold
          // the same member twice. This is what makes the latest-binding rule matter in the other
          // cases.
          Application::og_attach_reference(path, t, g);
          model.attach(path, t, g);
        } else {
          EXPECT_THROW(Application::og_attach_reference(path, t, g), Not_found);
        }
        break;
      }
      case 10: {
        const auto path = any_path();
        const auto t = any_type();
        Og::remove_ref_xsc(path, t);
        model.detach(path, t);
        break;
      }
      case 11: {
        const auto path = any_path();
        const std::string g = any_group();
        if (!model.has_group(g)) break;
        Og::ref_replace_og(path, g);
        // One binding per type is taken away, the latest. Older ones for the same path stay and
        // can be found again after a later detach.
        for (const attachtype t : Types::all_attachtypes) model.detach(path, t);
        model.attach(path, attachtype::All, g);
        break;
      }
      case 12:
        // Drawn once in 14 x 10 = 140 steps on average, about 21 times in 3000, so that the lists
        // have time to fill between closes.
        if (pick(10) == 0) {
          Application::close();
          model = expected_model{};
        }
        break;
      default:  // a lookup of something absent changes nothing
        EXPECT_THROW(Application::get_operation_group("absent"), Not_found);
        // An absent definition is a plain Failure with a text, while an absent group is Not_found.
        EXPECT_THROW(Application::operatordef("", "absent"), Failure);
        break;
    }
  }

  // The assertions here end this method only, not the test, which is why the caller has to ask for
  // a fatal failure afterwards.
  void check() {
    const auto& app = Application::current();
    // The indexes are checked against their own lists first. A later mismatch then points to wrong
    // content and not to an index out of step.
    ASSERT_TRUE(app.operator_definitions.index_agrees());
    ASSERT_TRUE(app.medium_definitions.index_agrees());
    ASSERT_TRUE(app.architectures.index_agrees());
    ASSERT_TRUE(app.operation_groups.index_agrees());
    ASSERT_TRUE(app.group_index.index_agrees());
    ASSERT_EQ(Architecture::operatortypes_list(), model.operators);
    ASSERT_EQ(Architecture::mediatypes_list(), model.media);
    ASSERT_EQ(Architecture::architectures_list(), model.architectures);
    std::vector<std::string> names, user;
    for (const auto& [name, tmp] : model.groups) {
      names.push_back(name);
      if (!tmp) user.push_back(name);
    }
    ASSERT_EQ(Application::og_get_names(), names);
    ASSERT_EQ(Application::og_get_user_names(), user);
    ASSERT_EQ(app.group_index.size(), model.bindings.size());
    for (const auto& [name, tmp] : model.groups) {
      ASSERT_EQ(Application::get_operation_group(name)->name, name);
      ASSERT_EQ(Application::get_operation_group(name)->tmp, tmp);
      // A group that got no members has no entry in the map; the subscript creates an empty one,
      // which is the expected answer.
      ASSERT_EQ(Og::get_references(name), model.members[name]) << name;
    }
    for (int i = 0; i < 5; ++i) {
      const Types::ref_path path{"main", "r" + std::to_string(i)};
      for (const attachtype t : Types::all_attachtypes) {
        const auto found = Og::get_option_with_type(path, t);
        std::optional<std::pair<std::string, attachtype>> expected;
        // A binding for All comes before one for the type asked, even if the latter is newer. With
        // r1 bound to g2 for All and then to g4 for t, a lookup with t gives g2 and All.
        if (const auto g = model.binding(path, attachtype::All))
          expected.emplace(*g, attachtype::All);
        else if (const auto h = model.binding(path, t))
          expected.emplace(*h, t);
        // The group record is reduced to its name so that it can be compared with the model, and
        // "nothing found" has to match on both sides.
        ASSERT_EQ(found ? std::optional(std::pair(found->first->name, found->second)) : std::nullopt, expected);
      }
    }
    // Each looked-up definition is the record the list holds.
    for (const auto& d : app.operator_definitions) ASSERT_EQ(Application::operatordef(d->library, d->name), d);
    for (const auto& d : app.medium_definitions) ASSERT_EQ(Application::mediadef(d->library, d->name), d);
    for (const auto& a : app.architectures) ASSERT_EQ(Application::get_architecture(a->library, a->name), a);
  }
};

TEST_F(ModelIndexTest, ARandomSequenceKeepsTheIndexesAndTheListsTogether) {
  for (int i = 0; i < 3000; ++i) {
    step();
    check();
    // Stops at the first step that breaks something and names it. Going on would bury it under
    // failures that merely follow from it.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "after step " << i;
      return;
    }
  }
  // The sequence seldom ends on a close, so one is made here to see that the lists and their
  // indexes are emptied together.
  Application::close();
  const auto& app = Application::current();
  EXPECT_TRUE(app.operator_definitions.empty() && app.operator_definitions.index_agrees());
  EXPECT_TRUE(app.operation_groups.empty() && app.operation_groups.index_agrees());
  EXPECT_EQ(app.group_index.size(), 0u);
  EXPECT_TRUE(app.group_index.index_agrees());
  EXPECT_EQ(failure_text([] { Application::operatordef("", "a"); }), "Operator definition a doesn't exist.");
}

}  // namespace
