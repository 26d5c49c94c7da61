// The generation switches: the start-up table, settings by kind, failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gencode/gen_options.hpp"

namespace {

using namespace Gen_options;
using K = option_kind;

TEST(Gen_options, StartupTable) {
  const options& t = startup_options();
  // One expected entry; its id is not stored, as it follows from the entry's place in the list
  // below.
  struct row {
    K kind;
    const char* name;
    const char* verbose;
  };
  // The order matters: the loop counts ids from 1, so Chronos must have id 1 and Check_seq id 4.
  // Moving a row here without moving the table's entry fails the test.
  const row rows[] = {
      {K::Chronos, "--chronos", "Generate chronos"},
      {K::Opn_macro, "--opn-macro", "Generate Operation Macros"},
      {K::Optim_seq, "--optim_seq", "Generate of the optimised sequence of loop phase"},
      {K::Check_seq, "--Check_seq", "Check of the good using of the semaphores"},
  };
  // The loop visits just the rows listed above, so this count is what catches a fifth entry in the
  // table.
  EXPECT_EQ(Tmap::card(t), 4);
  Tmap::key id = 1;
  for (const row& r : rows) {
    EXPECT_EQ(find_option(t, r.kind), id);
    EXPECT_EQ(get_option_kind(t, id), r.kind);
    EXPECT_EQ(get_option_name(t, id), r.name);
    EXPECT_EQ(get_option_verbose(t, id), r.verbose);
    EXPECT_FALSE(get_option_status(t, id));
    // From here the same fields are reached by kind instead of by id, and both routes must agree.
    EXPECT_EQ(get_gen_option_name(t, r.kind), r.name);
    EXPECT_EQ(get_gen_option_verbose(t, r.kind), r.verbose);
    // The option passed in is freshly made, not taken from the table, so it has to be matched by
    // its kind.
    EXPECT_EQ(get_option_id(t, create_option(r.kind)), id);
    ++id;
  }
}

TEST(Gen_options, SettingsMakeANewTableAndTheLastPairWins) {
  // Opn_macro is given twice, true and then false; pairs apply in order, so it ends off.
  const options first = set_gen_options(startup_options(), {{K::Chronos, true},
                                                             {K::Opn_macro, true},
                                                             {K::Optim_seq, true},
                                                             {K::Check_seq, false},
                                                             {K::Opn_macro, false}});
  EXPECT_TRUE(get_gen_option_status(first, K::Chronos));
  EXPECT_FALSE(get_gen_option_status(first, K::Opn_macro));
  EXPECT_TRUE(get_gen_option_status(first, K::Optim_seq));
  EXPECT_FALSE(get_gen_option_status(first, K::Check_seq));
  EXPECT_EQ(get_gen_option(first, K::Chronos).name, "--chronos");
  // A second generation starts again from all off.
  for (K k : {K::Chronos, K::Opn_macro, K::Optim_seq, K::Check_seq})
    EXPECT_FALSE(get_gen_option_status(startup_options(), k));
  // Chronos was on in the first table; finding it off here shows that nothing carries over between
  // the two.
  const options second = set_gen_options(startup_options(), {{K::Check_seq, true}});
  EXPECT_FALSE(get_gen_option_status(second, K::Chronos));
  EXPECT_TRUE(get_gen_option_status(second, K::Check_seq));
  // Settings change statuses only: the ids stay those of the start-up table.
  EXPECT_EQ(Tmap::keys(second), Tmap::keys(startup_options()));
}

TEST(Gen_options, Failures) {
  options t = Tmap::create(create_option(K::Chronos));
  // The kind is already present; the last check of this test expects it still under id 1.
  t = add_option(t, create_option(K::Chronos));
  try {
    find_option(t, K::Check_seq);
    // Reached only if the call above did not throw.
    ADD_FAILURE();
  } catch (const Failure& e) {
    // The text is compared whole, so any rewording of the message must be made here too.
    EXPECT_EQ(e.msg(), "This option kind does not exists in gencode options");
  }
  // Setting an absent kind throws; it does not add the option.
  EXPECT_THROW(set_option(t, K::Optim_seq, true), Failure);
  // For the same absent option, this lookup gives an empty result where get_option_id below
  // throws.
  EXPECT_FALSE(lookup_option(t, create_option(K::Opn_macro)));
  try {
    get_option_id(t, create_option(K::Opn_macro));
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Gen_option.get_option_id :\nOption not found");
  }
  // Options of one kind are equal whatever their other fields.
  option on = create_option(K::Chronos);
  // The two options now differ in status, yet must compare equal and be found under the same id.
  on.status = true;
  EXPECT_TRUE(equal_option(on, create_option(K::Chronos)));
  EXPECT_EQ(lookup_option(t, on), Tmap::key{1});
}

}  // namespace
