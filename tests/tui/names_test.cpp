// The names the batch program derives from an input name.
#include <gtest/gtest.h>

#include "tui/tui.hpp"

namespace {

// Checks that output and dump names come from cutting the input's last extension, looked for after
// the last slash only, and that a given -o replaces the derived output name.
TEST(Tui_names, OutputAndDumpNames) {
  const struct {
    std::string input, output, dump;
  } cases[] = {
      {"app.cvn", "app_adeq.cvn", "app.bing"},
      {"app.old.cvn", "app.old_adeq.cvn", "app.old.bing"},
      {"app.", "app_adeq.cvn", "app.bing"},
      {"model", "model_adeq.cvn", "model.bing"},
      {"dir.d/app", "dir.d/app_adeq.cvn", "dir.d/app.bing"},
      {"dir.d/app.cvn", "dir.d/app_adeq.cvn", "dir.d/app.bing"},
      {"/abs/x.y/app.cvn", "/abs/x.y/app_adeq.cvn", "/abs/x.y/app.bing"},
      // A name that is all extension loses it whole.
      {"dir/.cvn", "dir/_adeq.cvn", "dir/.bing"},
      {"dir/", "dir/_adeq.cvn", "dir/.bing"},
  };
  // No -o is applied here, so the name must come from the input: "app.old.cvn" loses only ".cvn"
  // and gives "app.old_adeq.cvn".
  const Tui::options defaults;
  for (const auto& c : cases) {
    EXPECT_EQ(Tui::output_name(c.input, defaults), c.output) << c.input;
    EXPECT_EQ(Tui::inputfn_to_bingfn(c.input), c.dump) << c.input;
  }
}

TEST(Tui_names, OutputOptionWins) {
  Tui::options o;
  // The actions write into o, so o must outlive the table.
  std::vector<Cmdline::option> table = o.table();
  for (const Cmdline::option& opt : table)
    if (opt.key == "-o") opt.action("first.cvn");
  // A repeated -o: the later value must replace "first.cvn".
  for (const Cmdline::option& opt : table)
    if (opt.key == "-o") opt.action("last.cvn");
  EXPECT_EQ(Tui::output_name("app.cvn", o), "last.cvn");
  // Another input gives the same name, taken as given without "_adeq".
  EXPECT_EQ(Tui::output_name("other.cvn", o), "last.cvn");
}

}  // namespace
