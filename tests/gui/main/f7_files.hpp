// The files that F7 writes through the program, waited for and read: each
// is written aside and renamed over its name, so it is complete once its
// inode is a new one.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "gencode/m4_check.hpp"
#include "main/corvane_process.hpp"
#include "support/read_file.hpp"

namespace Gui_test {

inline ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// F7 on the main window w: the texts of the files named (in dir), the
// generation date masked, once each of them has been written again.
inline std::map<std::string, std::string> f7_files(corvane_process& p, unsigned long w, const std::string& dir,
                                                   const std::vector<std::string>& names) {
  std::map<std::string, ino_t> before;
  for (const auto& g : names) before[g] = inode(dir + "/" + g);
  p.key(w, "F7");
  EXPECT_TRUE(poll_until([&] {
    for (const auto& g : names)
      if (inode(dir + "/" + g) == 0 || inode(dir + "/" + g) == before[g]) return false;
    return true;
  }));
  std::map<std::string, std::string> texts;
  for (const auto& g : names) texts[g] = M4_check::masked(Test_support::read_file(dir + "/" + g));
  return texts;
}

}  // namespace Gui_test
