/*
 * Checks how operation groups hold references and how lookups settle conflicts between them. A
 * member pairs a reference with an attachment type; each group lists its members, while the
 * application's group index answers the reverse question, which group holds a reference under a
 * type. The tests change bindings by defining, attaching, replacing, removing and deleting, then
 * compare both sides. Expected name lists and index sizes are exact, so they hold only if a test
 * starts with no groups left from another.
 */
#include "application/og.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/application.hpp"

namespace {

using Types::attachtype;
using member = std::pair<Types::ref_path, attachtype>;

class OgTest : public App_fixture::Test {};

const Types::ref_path r{"main", "a"};

TEST_F(OgTest, AnAttachmentUnderAllOverridesTypedOnes) {
  Og::xsc_define("A", {{r, attachtype::All}});
  Og::xsc_define("B", {{r, attachtype::Reference}});
  // The type returned is the one the binding was found under, All, and not the Reference that was
  // asked for.
  EXPECT_EQ(Og::get_option_with_type(r, attachtype::Reference)->first->name, "A");
  EXPECT_EQ(Og::get_option_with_type(r, attachtype::Reference)->second, attachtype::All);
  EXPECT_EQ(Og::xsc_label_of_ref(r, attachtype::Reference), "A(all)");
  EXPECT_EQ(Og::get_name(r), "A");

  // B's binding was recorded while A hid it, so removing the All binding brings it to light
  // without defining B again.
  Og::remove_ref_xsc(r, attachtype::All);
  EXPECT_EQ(Og::xsc_label_of_ref(r, attachtype::Reference), "B(ref)");
  // Only All stands in for another type: a Reference binding does not answer for CondI, and the
  // result is an empty name.
  EXPECT_EQ(Og::get_name_from_type(r, attachtype::CondI), "");
  EXPECT_EQ(Og::get_references("A"), (std::vector<member>{}));
  EXPECT_EQ(Og::get_references("B"), (std::vector<member>{{r, attachtype::Reference}}));
}

TEST_F(OgTest, UntypedLookupTriesTheTypesInTheirOrder) {
  Og::xsc_define("E", {{r, attachtype::Explode}});
  Og::xsc_define("C", {{r, attachtype::CondO}});
  // E was defined first, yet C is found: CondO is tried before Explode, whatever the order of
  // definition.
  EXPECT_EQ(Og::get_name(r), "C");
  EXPECT_EQ(Og::xsc_label_of_ref(r, attachtype::Explode), "E");
  EXPECT_EQ(Og::get_og({"other"}), nullptr);
  EXPECT_EQ(Og::get_name({"other"}), "");
}

TEST_F(OgTest, ReplacingLeavesASingleAttachmentUnderAll) {
  Og::xsc_define("A", {{r, attachtype::CondI}, {r, attachtype::Explode}});
  Og::create("Z");
  // Both of A's bindings, CondI and Explode, give way to one under All, so the index ends with one
  // entry.
  Og::ref_replace_og(r, "Z");
  EXPECT_TRUE(Og::get_references("A").empty());
  EXPECT_EQ(Og::get_references("Z"), (std::vector<member>{{r, attachtype::All}}));
  EXPECT_EQ(Application::current().group_index.size(), 1u);
  Og::ref_remove_og(r);
  EXPECT_EQ(Og::get_og(r), nullptr);
  EXPECT_EQ(Application::current().group_index.size(), 0u);

  // A still exists after losing its members, so it can be attached by name; a name with no group
  // throws.
  Og::ref_modify_xsc(r, attachtype::Implode, "A");
  EXPECT_EQ(Og::get_name_from_type(r, attachtype::Implode), "A");
  EXPECT_THROW(Og::ref_modify_xsc(r, attachtype::Implode, "missing"), Not_found);
}

TEST_F(OgTest, DefiningAGroupAgainAddsMembersAndMovesThemFromOtherGroups) {
  const Types::ref_path s{"main", "b"};
  Og::xsc_define("A", {{r, attachtype::Reference}});
  Og::xsc_define("B", {{s, attachtype::All}});
  // The second definition merges: r stays in A, s is appended and leaves B, and B remains as an
  // empty group.
  Og::xsc_define("A", {{s, attachtype::All}});
  EXPECT_EQ(Og::get_references("A"), (std::vector<member>{{r, attachtype::Reference}, {s, attachtype::All}}));
  EXPECT_TRUE(Og::get_references("B").empty());
  EXPECT_EQ(Og::get_name(s), "A");
  EXPECT_EQ(Application::og_get_names(), (std::vector<std::string>{"A", "B"}));
}

// A member moved out of its group while another group holds the reference
// under All leaves its own group's list as it leaves the index: the list
// and the index never disagree, so the groups save and read back the same.
TEST_F(OgTest, AMemberLeavesItsOwnGroupWhenAnotherHoldsTheReferenceUnderAll) {
  Og::xsc_define("G10", {{r, attachtype::Explode}});
  Og::xsc_define("G1", {{r, attachtype::All}});
  // E takes r from G10, which held it under the same type. G1 keeps its All binding, so the index
  // has two entries for r, one per type.
  Og::xsc_define("E", {{r, attachtype::Explode}});
  EXPECT_TRUE(Og::get_references("G10").empty());
  EXPECT_EQ(Og::get_references("G1"), (std::vector<member>{{r, attachtype::All}}));
  EXPECT_EQ(Og::get_references("E"), (std::vector<member>{{r, attachtype::Explode}}));
  EXPECT_EQ(Application::current().group_index.size(), 2u);
  Og::remove_ref_xsc(r, attachtype::Explode);
  EXPECT_TRUE(Og::get_references("E").empty());
  EXPECT_EQ(Og::get_references("G1"), (std::vector<member>{{r, attachtype::All}}));
  EXPECT_EQ(Application::current().group_index.size(), 1u);
}

TEST_F(OgTest, TemporaryGroups) {
  Og::create_tmp("tmp_og1");
  Og::create("tmp_og1");  // exists: stays temporary
  Og::create("user");
  EXPECT_TRUE(Application::get_operation_group("tmp_og1")->tmp);
  EXPECT_EQ(Application::og_get_user_names(), (std::vector<std::string>{"user"}));

  Application::og_attach_reference(r, attachtype::All, "tmp_og1");
  EXPECT_EQ(Og::get_name(r), "tmp_og1");
  EXPECT_EQ(Og::get_name_if_user(r), "");
  // A temporary group under All is passed over for a user group of the type.
  Application::og_attach_reference(r, attachtype::Reference, "user");
  EXPECT_EQ(Og::get_name_from_type_if_user(r, attachtype::Reference), "user");
  EXPECT_EQ(Og::get_if_user(r)->name, "user");
  // The plain lookup still lets All win, even when the group holding it is temporary.
  EXPECT_EQ(Og::get_from_type(r, attachtype::Reference)->name, "tmp_og1");

  // Deleting a group also drops its bindings, which uncovers the user group; deleting an unknown
  // name does nothing.
  Og::delete_("tmp_og1");
  Og::delete_("never");
  EXPECT_EQ(Og::get_from_type(r, attachtype::Reference)->name, "user");
  EXPECT_EQ(Application::og_get_names(), (std::vector<std::string>{"user"}));
  Og::delete_("user");
  EXPECT_EQ(Og::get_og(r), nullptr);
  // Lookups by group name throw when the group is gone, whereas lookups by reference return null.
  EXPECT_THROW(Og::get_references("user"), Not_found);
  EXPECT_THROW(Application::get_operation_group("user"), Not_found);
  EXPECT_THROW(Application::og_attach_reference(r, attachtype::All, "user"), Not_found);
}

TEST_F(OgTest, ALaterBindingHidesAnEarlierOneUntilItIsRemoved) {
  Og::create("A");
  Og::create("B");
  Application::og_attach_reference(r, attachtype::CondI, "A");
  // Attaching stacks bindings of one type, unlike xsc_define, which moves the member. Removal
  // takes off only the newest, B's, so A's shows again.
  Application::og_attach_reference(r, attachtype::CondI, "B");
  EXPECT_EQ(Og::get_name(r), "B");
  Og::remove_ref_xsc(r, attachtype::CondI);
  EXPECT_EQ(Og::get_name(r), "A");
}

}  // namespace
