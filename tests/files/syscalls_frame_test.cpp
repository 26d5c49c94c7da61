// The frame of the checked edits: pre-check, raise, model operation,
// post-check, raise; the registry left empty whatever happens; empty lists.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/syscalls.hpp"

namespace {

using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Syscalls::detail::checked;

// A check registering the messages under one context of its own.
std::function<void()> registering(std::vector<std::string> messages) {
  // The messages are copied into the callable, and the context is created when it runs, inside the
  // checked frame. An empty list registers nothing and so stands for a check that passes.
  return [messages] {
    const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference_list{});
    for (const std::string& m : messages) Error::register_(ctx, m);
  };
}

// The text reported for an Add_reference_list context, repeated before each message of that
// context.
const std::string headline = "The list of references you specified cannot be created for the following reasons:\n\n";

}  // namespace

TEST(EditFrame, RefusedPreCheckRaisesAllItsMessagesAndSkipsTheChange) {
  int applied = 0;
  const std::vector<std::string> lines = Error_fixture::reports_of([&] {
    // Both messages must come out, so the raise waits until the pre-check is over. A post-check
    // that ran would add "never" to the lines.
    checked(
        registering({"one", "two"}), [&] { ++applied; }, registering({"never"}));
  });
  EXPECT_EQ(lines, (std::vector<std::string>{headline + "||one", headline + "||two"}));
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(Error::errors_ocurred());
}

TEST(EditFrame, FailedPostCheckRaisesAfterTheChange) {
  int applied = 0;
  const std::vector<std::string> lines = Error_fixture::reports_of([&] {
    checked(
        registering({}), [&] { ++applied; }, registering({"There is probably a bug"}));
  });
  EXPECT_EQ(lines, std::vector<std::string>{headline + "||There is probably a bug"});
  // The frame does not take the change back when the post-check fails: the operation has run once
  // and its effect stays.
  EXPECT_EQ(applied, 1);
  // With both checks passing, the result of the operation is handed through to the caller.
  EXPECT_EQ(checked(
                registering({}), [] { return 42; }, registering({})),
            42);
}

TEST(EditFrame, OtherFailuresPassThroughAndLeaveNoMessageBehind) {
  EXPECT_THROW(checked(
                   [] {
                     // A message is registered before the check itself fails. The runtime_error
                     // must win over it, and "half" must not stay behind to surface in a later
                     // edit.
                     registering({"half"})();
                     throw std::runtime_error("lookup");
                   },
                   [] {}, [] {}),
               std::runtime_error);
  EXPECT_FALSE(Error::errors_ocurred());
  // When the operation throws, the post-check is skipped and "never" is not left in the registry.
  EXPECT_THROW(checked([] {}, [] { throw std::runtime_error("model"); }, registering({"never"})), std::runtime_error);
  EXPECT_FALSE(Error::errors_ocurred());
}

TEST(EditFrame, EmptyListsChangeNothing) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"});
  auto& mid = t.def("mid", Function{});
  auto& top = t.def("top", Function{});
  t.ref(top, "m", mid, std::nullopt, 3);
  (void)f;
  session s(t);
  const std::vector<std::function<void()>> edits = {
      [&] { Syscalls::add_reference_list({}, s.def("f"), {}, s.def("mid")); },
      [&] { Syscalls::remove_reference_list({}, {}, s.def("top")); },
      [&] { Syscalls::add_port_list({}, s.def("f")); },
      [&] { Syscalls::remove_port_list({}, s.def("f")); },
      [&] { Syscalls::add_condition_list({}, s.def("f")); },
  };
  // An empty result from refused stands for no report and an unchanged model.
  for (const auto& edit : edits) EXPECT_EQ(s.refused(edit), std::vector<std::string>{});
}
