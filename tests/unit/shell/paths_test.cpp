#include <gtest/gtest.h>

#include <tallyvine/shell/paths.hpp>

namespace {

namespace paths = tallyvine::shell::paths;

TEST(Paths, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a//b/./c/", "/a/b/c/"},
      {"/../a", "/a"},
      {"a/../../b", "../b"},
      {"", "."},
      {"./", "."},
      {"/", "/"},
      {"a/b/..", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::normalize(c.in), c.out) << c.in;
}

TEST(Paths, Components) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
  } cases[] = {
      {"/home/u/file.txt", "file.txt", "/home/u", "txt"},
      {"/home/u/dir/", "dir", "/home/u", ""},
      {"file", "file", ".", ""},
      {"/file", "file", "/", ""},
      {"/a/.bashrc", ".bashrc", "/a", ""},
      {"/a/b.tar.gz", "b.tar.gz", "/a", "gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::basename(c.path), c.base) << c.path;
    EXPECT_EQ(paths::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(paths::extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(paths::basename("/a/b.txt", ".txt"), "b");
}

TEST(Paths, JoinAndResolve) {
  std::vector<std::string> parts = {"a", "b/../c", "d.txt"};
  EXPECT_EQ(paths::join(parts), "a/c/d.txt");
  EXPECT_EQ(paths::resolve("/cwd", parts), "/cwd/a/c/d.txt");
  std::vector<std::string> absolute = {"x", "/root", "y"};
  EXPECT_EQ(paths::resolve("/cwd", absolute), "/root/y");
  EXPECT_TRUE(paths::is_absolute("/x"));
  EXPECT_FALSE(paths::is_absolute("x"));
}

}  // namespace
