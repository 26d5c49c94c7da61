#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// The text of the failure `read` raises for the file; "(read)" when it
// reads.
std::string failure(const std::string& path) {
  try {
    Regular_file::read(path);
    return "(read)";
  } catch (const Sys_error& e) {
    return e.msg();
  }
}

// Regular files are read whole, byte for byte, also through a link, also
// when their size shows 0 (those of /proc).
TEST(Regular_file, ReadsARegularFileWhole) {
  const std::string dir = Test_support::scratch_dir("regular_file");
  std::string large(200001, 'x');
  for (std::size_t i = 0; i < large.size(); i += 97) large[i] = '\n';
  for (const std::string& text : {std::string(), std::string("no final line feed"), std::string("a\0b\n", 4), large}) {
    const std::string file = dir + "/f";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(Regular_file::read(file), text) << text.size();
    EXPECT_EQ(Regular_file::read_if_exists(file), text) << text.size();
  }
  fs::create_symlink("f", dir + "/link");
  EXPECT_EQ(Regular_file::read(dir + "/link"), large);
  const std::string status = Regular_file::read("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

// Anything but a regular file is refused at once, before any read: a FIFO
// nobody writes (whose open would wait), one a writer holds open, a device
// that never ends, a link to it, a directory.
TEST(Regular_file, RefusesEveryOtherKindAtOnce) {
  const std::string dir = Test_support::scratch_dir("regular_file");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir + "/written").c_str(), 0600), 0);
  const int writer = ::open((dir + "/written").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "data", 4), 4);
  fs::create_symlink("/dev/zero", dir + "/zero");
  fs::create_directory(dir + "/directory");
  for (const std::string& path :
       {dir + "/pipe", dir + "/written", std::string("/dev/zero"), dir + "/zero", dir + "/directory"}) {
    EXPECT_EQ(failure(path), path + ": not a regular file");
    EXPECT_THROW(Regular_file::read_if_exists(path), Sys_error) << path;
  }
  ::close(writer);
  EXPECT_EQ(Regular_file::refusal("x.cvn").msg(), "x.cvn: not a regular file");
}

// A missing file: the system's reason from `read`, none from
// `read_if_exists`, also when a file stands where its directory would be
// or a link leads nowhere.
TEST(Regular_file, MissingFiles) {
  const std::string dir = Test_support::scratch_dir("regular_file");
  std::ofstream(dir + "/plain") << "text";
  fs::create_symlink("nowhere", dir + "/dangling");
  EXPECT_EQ(failure(dir + "/missing"), dir + "/missing: No such file or directory");
  EXPECT_EQ(failure(dir + "/plain/below"), dir + "/plain/below: Not a directory");
  for (const std::string& path : {dir + "/missing", dir + "/plain/below", dir + "/dangling"})
    EXPECT_EQ(Regular_file::read_if_exists(path), std::nullopt) << path;
}

}  // namespace
