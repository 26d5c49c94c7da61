// The generator's helpers: key texts, lists as sets, extremes, output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/cvn_fixture.hpp"
#include "gencode/gen_common.hpp"

namespace {

using namespace Gen_common;
using V = std::vector<int>;

// Keys and adequation ids print alike, each number in its own brackets, joined by "; " with
// nothing after the last one. A negative margin counts as zero, so -2 gives the empty text.
TEST(Gen_common, Texts) {
  EXPECT_EQ(margin(3), "   ");
  EXPECT_EQ(margin(0), "");
  EXPECT_EQ(margin(-2), "");
  EXPECT_EQ(string_key(12), "[12]");
  EXPECT_EQ(string_keys({1, 2}), "[1]; [2]");
  EXPECT_EQ(string_keys({}), "");
  EXPECT_EQ(string_adeq_id(0), "[0]");
  EXPECT_EQ(string_adeq_ids({7, 3}), "[7]; [3]");
}

TEST(Gen_common, Keys) {
  EXPECT_TRUE(equal_key(4, 4));
  EXPECT_FALSE(equal_key(4, 5));
  EXPECT_TRUE(equal_opt_key(4, 4));
  EXPECT_FALSE(equal_opt_key(4, 5));
  // An absent key equals nothing, not even another absent key. That differs from == on
  // std::optional, which finds two empty values equal, so the one can't replace the other.
  EXPECT_FALSE(equal_opt_key(4, std::nullopt));
  EXPECT_FALSE(equal_opt_key(std::nullopt, 4));
  EXPECT_FALSE(equal_opt_key(std::nullopt, std::nullopt));
}

TEST(Gen_common, ListsAsSets) {
  EXPECT_TRUE(empty_list(V{}));
  EXPECT_FALSE(empty_list(V{0}));
  EXPECT_TRUE(is_member(2, V{1, 2}));
  EXPECT_FALSE(is_member(3, V{1, 2}));
  // are_member asks whether each element of the first list is in the second, so an empty first
  // list passes and repeats don't matter: 2, 2, 1 fits in 1, 2.
  EXPECT_TRUE(are_member(V{}, V{}));
  EXPECT_TRUE(are_member(V{2, 2, 1}, V{1, 2}));
  EXPECT_FALSE(are_member(V{2, 3}, V{1, 2}));
  EXPECT_TRUE(equal_list(V{1, 2, 2}, V{2, 1}));
  EXPECT_FALSE(equal_list(V{1, 2}, V{1}));
  // The first occurrence stays in its place and later ones go: 2, 1, 2, 3, 1 becomes 2, 1, 3.
  EXPECT_EQ(remove_doubles(V{2, 1, 2, 3, 1}), (V{2, 1, 3}));
  // The elements to drop come first and the list to filter second; what remains keeps the order of
  // the second list.
  EXPECT_EQ(remove_list(V{1, 2}, V{2, 3, 1, 4}), (V{3, 4}));
  // The result follows the order of the first list, here 3 before 2, and loses its doubles.
  EXPECT_EQ(intersection_list(V{3, 1, 3, 2}, V{2, 3}), (V{3, 2}));
  EXPECT_EQ(intersection_list(V{}, V{2, 3}), V{});
  EXPECT_EQ(intersection_list(V{2, 3}, V{}), V{});
  // include_list decides by the emptiness of the lists first.
  EXPECT_FALSE(include_list(V{}, V{}));
  // An empty list is included in a filled one but not in another empty one, where are_member
  // accepts the pair. The two functions are not interchangeable.
  EXPECT_TRUE(include_list(V{}, V{1}));
  EXPECT_FALSE(include_list(V{1}, V{}));
  EXPECT_TRUE(include_list(V{1, 1}, V{2, 1}));
  EXPECT_FALSE(include_list(V{1, 3}, V{2, 1}));
}

// The equality is called as eq(looked for, element of the list).
TEST(Gen_common, TheEqualityGetsTheLookedForElementFirst) {
  std::vector<std::pair<int, int>> calls;
  const auto eq = [&](int x, int y) {
    calls.emplace_back(x, y);
    return x == y;
  };
  is_member(5, V{1, 2}, eq);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{5, 1}, {5, 2}}));
  // An equality that is not symmetric: x "is in" l when some y is its double.
  const auto half_of = [](int x, int y) { return 2 * x == y; };
  // The looked for element comes from the second list: 1 goes because 2 * 1 = 2, 4 because 2 * 4 =
  // 8, and 3 stays. With the arguments swapped, only 4 would go, as the double of 2.
  EXPECT_EQ(remove_list(V{2, 8}, V{1, 4, 3}, half_of), (V{3}));
}

TEST(Gen_common, Extremes) {
  using P = std::pair<int, char>;
  // Only the numbers are compared, so the letters show which of two equal elements wins: the last
  // for max_list, the first for min_list.
  const auto first = [](const P& a, const P& b) { return Utils::compare(a.first, b.first); };
  EXPECT_EQ(max_list(std::vector<P>{{1, 'a'}, {2, 'b'}, {2, 'c'}}, first), (P{2, 'c'}));
  EXPECT_EQ(min_list(std::vector<P>{{1, 'a'}, {1, 'b'}}, first), (P{1, 'a'}));
  EXPECT_EQ(max_list(V{3, 9, 1}), 9);
  EXPECT_EQ(min_list(V{3, 9, 1}), 1);
  EXPECT_THROW(max_list(V{}), Failure);
  EXPECT_THROW(min_list(V{}), Failure);
}

// os closes the file stream it is given, and never a standard stream.
TEST(Gen_common, OsClosesFilesButNotStandardOutput) {
  const std::string dir = Cvn_fixture::scratch("gen_common_os");
  std::ofstream file(dir + "/out.m4");
  os(file, "first\nsecond\n");
  EXPECT_FALSE(file.is_open());
  std::ifstream in(dir + "/out.m4");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");

  ::testing::internal::CaptureStdout();
  os("to standard output\n");
  os(std::cout, "again\n");
  std::cout << "still open\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to standard output\nagain\nstill open\n");
  EXPECT_TRUE(std::cout.good());

  std::ostringstream memory;
  os(memory, "kept");
  memory << " and more";
  EXPECT_EQ(memory.str(), "kept and more");

  // A stream that cannot be written reports it.
  std::ofstream closed;
  EXPECT_THROW(os(closed, "lost"), Sys_error);
}

TEST(Gen_common, OsFileWritesTheWholeFile) {
  const std::string dir = Cvn_fixture::scratch("gen_common_os_file");
  // The longer text goes first, so that a write which did not truncate the file would leave its
  // tail behind "new".
  os_file(dir + "/a.m4", "old text, longer than the new one\n");
  os_file(dir + "/a.m4", "new\n");
  std::ifstream in(dir + "/a.m4");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "new\n");
  EXPECT_THROW(os_file(dir + "/missing/a.m4", "x"), Sys_error);
}

}  // namespace
