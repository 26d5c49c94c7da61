// Special files planted at the names the program reads and writes, met
// through the program as a user meets them: F8 on a FIFO and on a link to
// /dev/zero at the generated names, and Save as onto a FIFO. Each is refused
// at once with the error box; the program stays responsive, and a failed
// Save as leaves the application under its old name.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "application/basic.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"

namespace {

using Gui_test::corvane_process;

ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool is_fifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Return on the box, then waits until it is gone.
void close_box(corvane_process& p, unsigned long box) {
  const std::size_t with_box = p.shown().size();
  p.key(box, "Return");
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() < with_box; }));
}

TEST(Corvane_special_files, F8RefusesAFifoAndALinkToDevZeroAtOnce) {
  const std::string dir = Gui_test::example_copies("special_f8", {"pipeline.cvn", "pipeline.cvc"});
  ASSERT_EQ(::mkfifo((dir + "/P1.m4").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir + "/P2.m4");
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = p.opened("pipeline.cvn");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(p.raise(w));
  p.key(w, "F8");
  const unsigned long box = p.window("Error");
  ASSERT_NE(box, 0u) << "F8 shows no error box";
  EXPECT_FALSE(p.screenshot(box, "corvane_f8_special_files").empty());
  close_box(p, box);
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  EXPECT_TRUE(is_fifo(dir + "/P1.m4"));
}

TEST(Corvane_special_files, SaveAsOntoAFifoIsRefusedAndSaveKeepsTheOldName) {
  const std::string dir = Gui_test::example_copies("special_save_as", {"pipeline.cvn", "pipeline.cvc"});
  ASSERT_EQ(::mkfifo((dir + "/pipe.cvn").c_str(), 0600), 0);
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = p.opened("pipeline.cvn");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(p.raise(w));
  // File > Save as.
  ASSERT_TRUE(p.open_menu(w, "File"));
  ASSERT_TRUE(p.choose("Save as"));
  const unsigned long dialog = p.window("Save As");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(p.wait_drawn(dialog));
  EXPECT_TRUE(Gui_test::xdotool({"type", "--window", std::to_string(dialog), "--delay", "20", "pipe"}));
  // The dialog asks whether to replace the file it finds there: Return
  // answers yes.
  const std::size_t with_dialog = p.shown().size();
  p.key(dialog, "Return");
  const unsigned long replace = p.newest_drawn(with_dialog);
  ASSERT_NE(replace, 0u) << "no question about the existing file";
  p.key(replace, "Return");
  const unsigned long box = p.window("Error");
  ASSERT_NE(box, 0u) << "Save as shows no error box";
  EXPECT_FALSE(p.screenshot(box, "corvane_save_as_fifo").empty());
  close_box(p, box);
  // The title still names the old file, and Save writes it there.
  EXPECT_NE(p.window(Basic::banner() + " : pipeline.cvn"), 0u);
  const ino_t old = inode(dir + "/pipeline.cvn");
  p.key(w, "ctrl+s");
  EXPECT_TRUE(Gui_test::poll_until([&] { return inode(dir + "/pipeline.cvn") != old; }));
  EXPECT_TRUE(is_fifo(dir + "/pipe.cvn"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/pipe.cvc"));
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

}  // namespace
