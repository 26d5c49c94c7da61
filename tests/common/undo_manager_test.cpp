#include "common/undo_manager.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/change.hpp"
#include "common/failure.hpp"

namespace {

using Change::change;
using UndoManager::action;

// A small document of shared items, snapshotted as its item names, one per
// line. A snapshot beginning with '!' cannot be rebuilt.
struct item {
  std::string name;
};
struct doc {
  std::vector<std::shared_ptr<item>> items;
};

}  // namespace

// The document's snapshots, found by vo_of through the specialisation.
template <>
struct UndoManager::snapshot_codec<doc> {
  static UndoManager::snapshot momify(const doc& d) {
    std::string s;
    for (const auto& it : d.items) s += it->name + "\n";
    const std::size_t n = s.size();
    return UndoManager::snapshot::make(std::move(s), n);
  }
  static doc resurect(const UndoManager::snapshot& snap) {
    std::string_view s = snap.get<std::string>();
    if (!s.empty() && s.front() == '!') throw Failure("unreadable snapshot");
    doc d;
    while (!s.empty()) {
      const auto nl = s.find('\n');
      d.items.push_back(std::make_shared<item>(item{std::string(s.substr(0, nl))}));
      s.remove_prefix(nl + 1);
    }
    return d;
  }
};

namespace {

using doc_vo = UndoManager::vo_of<doc>;

std::shared_ptr<doc_vo> new_doc() { return std::make_shared<doc_vo>(doc{}); }

std::string names(const doc_vo& o) {
  std::string s;
  for (const auto& it : o.get_content().items) s += (s.empty() ? "" : ",") + it->name;
  return s;
}

// Adds an item to the document and records the edit.
void edit(doc_vo& o, UndoManager::undo_manager& m, const std::string& name, change k) {
  o.get_content().items.push_back(std::make_shared<item>(item{name}));
  UndoManager::record_step(o, m, k);
}

// A manager holding one registered document.
struct one_doc {
  UndoManager::undo_manager m = UndoManager::create();
  std::shared_ptr<doc_vo> o = new_doc();
  one_doc() { UndoManager::register_obj(o, m); }
};

class UndoOneDocument : public testing::Test, protected one_doc {};

// Sets the program-wide last action to a known value through a manager of
// its own.
void prime_last_action(change k) {
  one_doc d;
  edit(*d.o, d.m, "x", k);
  UndoManager::undo(d.m);
  ASSERT_EQ(UndoManager::get_last_action(), (action{action::Undo, k}));
}

}  // namespace

TEST(UndoManager, FreshManagerHasNothingToUndoOrRedo) {
  auto m = UndoManager::create();
  EXPECT_EQ(m.vos.size(), 7u);
  EXPECT_EQ(m.states.size(), 7u);
  EXPECT_EQ(m.history.size(), 50u);
  EXPECT_EQ(UndoManager::nb_vos(m), 0);
  EXPECT_EQ(UndoManager::nb_recorded_changes(m), 0);
  EXPECT_FALSE(UndoManager::can_undo(m));
  EXPECT_FALSE(UndoManager::can_redo(m));
  EXPECT_EQ(UndoManager::get_undo_text(m), change::none);
  EXPECT_EQ(UndoManager::get_redo_text(m), change::none);

  prime_last_action(change::paste);
  UndoManager::undo(m);
  UndoManager::redo(m);
  EXPECT_EQ(UndoManager::get_last_action(), (action{action::Undo, change::paste}));
  EXPECT_EQ(m.current, -1);
  EXPECT_EQ(m.nb_recorded, 0);
}

TEST(UndoManager, GetGivesTheSingleManager) {
  EXPECT_EQ(&UndoManager::get(), &UndoManager::get());
}

TEST(UndoManager, UndoAndRedoAcrossSeveralObjects) {
  auto m = UndoManager::create();
  auto a = new_doc();
  auto b = new_doc();
  UndoManager::register_obj(a, m);
  UndoManager::register_obj(b, m);
  EXPECT_EQ(a->get_id(), 0);
  EXPECT_EQ(b->get_id(), 1);

  edit(*a, m, "a1", change::paste);
  edit(*b, m, "b1", change::add_ports);
  edit(*a, m, "a2", change::add_references);
  EXPECT_EQ(UndoManager::nb_recorded_changes(m), 3);

  // Each undo reverts the latest remaining step, whichever object it edited.
  struct point {
    std::string a, b;
    change undo_text, redo_text;
  };
  const std::vector<point> states = {
      {"", "", change::none, change::paste},
      {"a1", "", change::paste, change::add_ports},
      {"a1", "b1", change::add_ports, change::add_references},
      {"a1,a2", "b1", change::add_references, change::none},
  };
  auto check = [&](std::size_t at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(names(*a), states[at].a);
    EXPECT_EQ(names(*b), states[at].b);
    EXPECT_EQ(UndoManager::get_undo_text(m), states[at].undo_text);
    EXPECT_EQ(UndoManager::get_redo_text(m), states[at].redo_text);
    EXPECT_EQ(UndoManager::can_undo(m), at > 0);
    EXPECT_EQ(UndoManager::can_redo(m), at < 3);
  };
  check(3);
  for (std::size_t at = 3; at > 0; --at) {
    const change reverted = UndoManager::get_undo_text(m);
    UndoManager::undo(m);
    EXPECT_EQ(UndoManager::get_last_action(), (action{action::Undo, reverted}));
    check(at - 1);
  }
  for (std::size_t at = 0; at < 3; ++at) {
    const change repeated = UndoManager::get_redo_text(m);
    UndoManager::redo(m);
    EXPECT_EQ(UndoManager::get_last_action(), (action{action::Redo, repeated}));
    check(at + 1);
  }
  // At the end of the history redo does nothing.
  UndoManager::redo(m);
  EXPECT_EQ(UndoManager::get_last_action(), (action{action::Redo, change::add_references}));
  check(3);
}

TEST_F(UndoOneDocument, NewStepDiscardsTheUndoneSteps) {
  edit(*o, m, "A", change::add_ports);
  edit(*o, m, "B", change::paste);
  UndoManager::undo(m);
  UndoManager::undo(m);
  ASSERT_EQ(names(*o), "");
  edit(*o, m, "C", change::add_condition);

  EXPECT_FALSE(UndoManager::can_redo(m));
  EXPECT_EQ(UndoManager::get_redo_text(m), change::none);
  EXPECT_EQ(UndoManager::nb_recorded_changes(m), 1);
  EXPECT_EQ(m.history[1], UndoManager::history_entry{});
  EXPECT_EQ(UndoManager::get_undo_text(m), change::add_condition);

  UndoManager::undo(m);
  EXPECT_EQ(names(*o), "");
  EXPECT_FALSE(UndoManager::can_undo(m));
  UndoManager::redo(m);
  EXPECT_EQ(names(*o), "C");
  EXPECT_FALSE(UndoManager::can_redo(m));
}

TEST_F(UndoOneDocument, HistoryDoublesWhenFullAndEveryStepStaysUndoable) {
  for (int i = 0; i < 50; ++i) edit(*o, m, std::to_string(i), change::add_references);
  // A full history with nothing to redo: there is no entry after the current one.
  EXPECT_EQ(m.history.size(), 50u);
  EXPECT_FALSE(UndoManager::can_redo(m));
  EXPECT_EQ(UndoManager::get_redo_text(m), change::none);
  UndoManager::redo(m);
  EXPECT_EQ(m.current, 49);

  edit(*o, m, "50", change::paste);
  EXPECT_EQ(m.history.size(), 100u);
  EXPECT_EQ(UndoManager::nb_recorded_changes(m), 51);
  EXPECT_EQ(UndoManager::get_undo_text(m), change::paste);

  int undone = 0;
  while (UndoManager::can_undo(m)) {
    UndoManager::undo(m);
    ++undone;
    EXPECT_EQ(o->get_content().items.size(), static_cast<std::size_t>(51 - undone));
  }
  EXPECT_EQ(undone, 51);
  EXPECT_EQ(names(*o), "");
  EXPECT_EQ(UndoManager::get_redo_text(m), change::add_references);
}

TEST(UndoManager, RegisteringGrowsTheSlotsAndKeepsTheHistory) {
  auto m = UndoManager::create();
  std::vector<std::shared_ptr<doc_vo>> objs;
  for (int i = 0; i < 8; ++i) {
    objs.push_back(new_doc());
    UndoManager::register_obj(objs.back(), m);
    if (i == 0) edit(*objs[0], m, "first", change::set_as_main);
  }
  EXPECT_EQ(UndoManager::nb_vos(m), 8);
  EXPECT_EQ(m.vos.size(), 14u);
  EXPECT_EQ(m.states.size(), 14u);
  EXPECT_EQ(objs[7]->get_id(), 7);
  EXPECT_EQ(m.vos[7], objs[7]);
  EXPECT_EQ(m.vos[8], UndoManager::detail::placeholder());
  EXPECT_EQ(m.states[8], UndoManager::state{});

  // The step of the first object survived the later registrations.
  EXPECT_EQ(UndoManager::get_undo_text(m), change::set_as_main);
  UndoManager::undo(m);
  EXPECT_EQ(names(*objs[0]), "");
}

TEST_F(UndoOneDocument, RedoAfterUndoRestoresTheStateAfterTheStep) {
  edit(*o, m, "p", change::edit_port_name);
  edit(*o, m, "q", change::delete_selection);
  UndoManager::undo(m);
  EXPECT_EQ(names(*o), "p");
  EXPECT_EQ(UndoManager::get_undo_text(m), change::edit_port_name);
  UndoManager::redo(m);
  EXPECT_EQ(names(*o), "p,q");
  EXPECT_EQ(UndoManager::get_undo_text(m), change::delete_selection);
}

TEST_F(UndoOneDocument, UndoRebuildsTheContentAsNewObjects) {
  edit(*o, m, "kept", change::add_definitions);
  edit(*o, m, "gone", change::add_definitions);
  const std::shared_ptr<item> before = o->get_content().items[0];

  UndoManager::undo(m);
  ASSERT_EQ(o->get_content().items.size(), 1u);
  EXPECT_NE(o->get_content().items[0], before);
  EXPECT_EQ(o->get_content().items[0]->name, "kept");
  // Editing the restored content does not reach the old one.
  o->get_content().items[0]->name = "renamed";
  EXPECT_EQ(before->name, "kept");
}

TEST(UndoManager, RecordStepRefusesAnObjectTheManagerDoesNotHold) {
  auto m = UndoManager::create();
  auto other = UndoManager::create();
  auto loose = new_doc();     // never registered: id -1
  auto far = new_doc();       // id 3 in the other manager, beyond m's objects
  auto elsewhere = new_doc(); // id 1 in the other manager; m's slot 1 holds another object
  for (int i = 0; i < 2; ++i) UndoManager::register_obj(new_doc(), m);
  UndoManager::register_obj(new_doc(), other);
  UndoManager::register_obj(elsewhere, other);
  UndoManager::register_obj(new_doc(), other);
  UndoManager::register_obj(far, other);

  for (doc_vo* o : {loose.get(), far.get(), elsewhere.get()}) {
    EXPECT_THROW(UndoManager::record_step(*o, m, change::paste), Invalid_argument);
  }
  EXPECT_EQ(UndoManager::nb_recorded_changes(m), 0);
  UndoManager::record_step(*elsewhere, other, change::paste);
  EXPECT_EQ(UndoManager::nb_recorded_changes(other), 1);
  EXPECT_THROW(UndoManager::register_obj(nullptr, m), Invalid_argument);
}

TEST_F(UndoOneDocument, SnapshotThatCannotBeRebuiltChangesNothing) {
  edit(*o, m, "x", change::paste);
  m.history[0].st.snap = UndoManager::snapshot::make(std::string("!corrupt"), 8);  // the state undo would restore
  const UndoManager::undo_manager saved = m;
  prime_last_action(change::edit_port_size);

  EXPECT_THROW(UndoManager::undo(m), Failure);
  EXPECT_EQ(names(*o), "x");
  EXPECT_EQ(m.current, saved.current);
  EXPECT_EQ(m.history, saved.history);
  EXPECT_EQ(m.states, saved.states);
  EXPECT_EQ(UndoManager::get_last_action(), (action{action::Undo, change::edit_port_size}));
}

TEST_F(UndoOneDocument, PrintsTheStorageOfTheHistory) {
  edit(*o, m, "abc", change::paste);    // history holds "" (0 bytes)
  edit(*o, m, "de", change::paste);     // history holds "abc\n" (4 bytes)
  edit(*o, m, "f", change::paste);      // history holds "abc\nde\n" (7 bytes)
  testing::internal::CaptureStdout();
  UndoManager::print_memory_footprint(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "11 bytes of storage used for undo\n");
}

// The save point: a registered object starts at it; each script of edits
// (e), undos (u), redos (r) and saves (s) is followed by whether the object
// is at its save point after each letter.
TEST(UndoManager, SavePointFollowsUndoAndRedo) {
  const struct {
    std::string script;
    std::string at;  // 'y' at the save point, 'n' away from it
  } rows[] = {
      {"eeu", "nnn"},         // two pastes, one undone: the first is still unsaved
      {"eeuu", "nnny"},       // both undone: back to the file
      {"eeuur", "nnnyn"},     // and one redone
      {"esu", "nyn"},         // the saved edit undone
      {"esur", "nyny"},       // and redone: back to the save point
      {"eseuu", "nynyn"},     // an edit after the save, undone, then one more undo
      {"esue", "nynn"},       // a new step drops the saved state from the history
      {"esues", "nynny"},     // until the next save
      {"uurr", "yyyy"},       // nothing to undo or redo: still at the file
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.script);
    one_doc d;
    EXPECT_TRUE(UndoManager::at_save_point(*d.o, d.m));
    std::string at;
    int n = 0;
    for (const char c : r.script) {
      if (c == 'e') edit(*d.o, d.m, std::to_string(n++), change::paste);
      if (c == 'u') UndoManager::undo(d.m);
      if (c == 'r') UndoManager::redo(d.m);
      if (c == 's') UndoManager::set_save_point(*d.o, d.m);
      at += UndoManager::at_save_point(*d.o, d.m) ? 'y' : 'n';
    }
    EXPECT_EQ(at, r.at);
  }
}

// Each object has its own save point; the steps of another object do not
// move it.
TEST(UndoManager, SavePointsOfSeveralObjects) {
  auto m = UndoManager::create();
  auto a = new_doc(), b = new_doc(), loose = new_doc();
  UndoManager::register_obj(a, m);
  edit(*a, m, "a1", change::paste);
  UndoManager::register_obj(b, m);
  EXPECT_FALSE(UndoManager::at_save_point(*a, m));
  EXPECT_TRUE(UndoManager::at_save_point(*b, m));
  edit(*b, m, "b1", change::paste);
  UndoManager::set_save_point(*b, m);
  UndoManager::undo(m);  // b1
  EXPECT_FALSE(UndoManager::at_save_point(*b, m));
  UndoManager::undo(m);  // a1
  EXPECT_TRUE(UndoManager::at_save_point(*a, m));
  EXPECT_FALSE(UndoManager::at_save_point(*b, m));
  UndoManager::redo(m);
  UndoManager::redo(m);
  EXPECT_FALSE(UndoManager::at_save_point(*a, m));
  EXPECT_TRUE(UndoManager::at_save_point(*b, m));

  EXPECT_TRUE(UndoManager::is_registered(*a, m));
  EXPECT_FALSE(UndoManager::is_registered(*loose, m));
  EXPECT_THROW(UndoManager::at_save_point(*loose, m), Invalid_argument);
  EXPECT_THROW(UndoManager::set_save_point(*loose, m), Invalid_argument);
}

TEST(UndoManager, PlaceholderFailsAsAnInternalError) {
  const auto p = UndoManager::detail::placeholder();
  EXPECT_THROW(p->get_id(), Failure);
  EXPECT_THROW(p->set_id(0), Failure);
  EXPECT_THROW(p->momify(), Failure);
  try {
    p->resurect(UndoManager::snapshot{});
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg().rfind("Internal error [", 0), 0u) << e.msg();
  }
}

TEST(Change, MenuTextsOfEveryKind) {
  const std::vector<std::string> texts = {
      "",
      "\"Edit reference name\"",
      "\"Edit reference arguments\"",
      "\"Toggle reference abstract\"",
      "\"Edit reference repetition factor\"",
      "\"Edit port order\"",
      "\"Edit definition phases\"",
      "\"Edit definition parameters\"",
      "\"Edit definition name\"",
      "\"Edit definition description\"",
      "\"Edit main definition arguments\"",
      "\"Edit port name\"",
      "\"Edit port size\"",
      "\"Delete definition\"",
      "\"Add definitions\"",
      "\"Set as main\"",
      "\"Delete selection\"",
      "\"Paste\"",
      "\"Extract as superblock\"",
      "\"Add references\"",
      "\"Add ports\"",
      "\"Add condition\"",
      "\"Delete condition\"",
      "\"Add dependence\"",
      "\"Edit definition description\"",
      "\"Edit reference description\"",
  };
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(Change::nb_kinds));
  for (int n = 0; n < Change::nb_kinds; ++n) {
    EXPECT_EQ(Change::to_string(Change::of_int(n)), texts[n]) << n;
  }
  EXPECT_EQ(Change::to_string(change::edit_definition_description_in_canvas),
            Change::to_string(change::edit_definition_description));
  EXPECT_EQ(static_cast<int>(change::edit_reference_description), 25);
}

TEST(Change, NumbersOutsideTheKindsAreRefused) {
  EXPECT_THROW(Change::of_int(-1), Invalid_argument);
  EXPECT_THROW(Change::of_int(26), Invalid_argument);
  EXPECT_THROW(Change::to_string(static_cast<change>(26)), Invalid_argument);
}
