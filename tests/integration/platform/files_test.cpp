// The file writer against real files: what each way of writing does to a file,
// a link or a hard link at the name, a link on the way to a confined file, a
// read-only file, and the error it reports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "temp_dir.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tallyvine/platform/files.hpp>

namespace fs = std::filesystem;
namespace files = tallyvine::platform::files;
using files::Write;

namespace {

// Passes a fixed name to the shared temporary-folder helper so each test can build its own folder
// with no arguments, one per case where a table is run.
class TempDir : public tallyvine::testing::TempDir {
 public:
  TempDir() : tallyvine::testing::TempDir("tv-platform-files") {}
};

// Binary mode keeps the bytes exactly as written, so the comparisons below see every byte,
// including those of appended text.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the next line links, reads or writes it.
void write(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Success maps to 0 and failure to its errno value, so a table can hold 0 for a successful write
// next to ENOENT, ELOOP and the like.
int error_of(const std::expected<void, files::WriteError>& r) { return r ? 0 : r.error().code.value(); }

// For each mode, the file's own mode must still be owner read and write plus group read
// afterwards. That holds for replace too, so a replacing write must carry the old permissions over
// to the new file.
TEST(FileWriter, EachModeOnAPlainFile) {
  struct Case {
    const char* name;
    files::WriteOptions options;
    const char* want;
  } cases[] = {
      {"replace", {.mode = Write::replace}, "new"},
      {"truncate", {.mode = Write::truncate}, "new"},
      {"truncate own plain file", {.mode = Write::truncate, .only_own_plain_file = true}, "new"},
      {"append", {.mode = Write::append}, "old contentnew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "f.txt";
    write(file, "old content");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(files::write_file(file, "new", c.options));
    EXPECT_EQ(read(file), c.want);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Exactly one entry in the folder means no mode leaves a temporary file beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
  }
}

TEST(FileWriter, NewFilesGetTheirPermissionsAndFolders) {
  TempDir dir;
  // Fixing the umask makes the result certain: 0600 with 022 masked off is still 0600. The old
  // mask is restored after the loop.
  const mode_t old_umask = ::umask(022);
  for (Write mode : {Write::replace, Write::truncate}) {
    // Each mode gets its own subfolder ("r" or "t"), so truncate does not find the folders replace
    // just created, and its ENOENT check still applies.
    const fs::path file = dir.path() / (mode == Write::replace ? "r" : "t") / "deeper" / "f";
    EXPECT_EQ(error_of(files::write_file(file, "x", {.mode = mode})), ENOENT) << "no folders without asking";
    ASSERT_TRUE(files::write_file(file, "x", {.mode = mode, .new_file_permissions = 0600, .create_folders = true}));
    EXPECT_EQ(read(file), "x");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  ::umask(old_umask);
}

// With a link at the name, plain replace swaps the link for a regular file and leaves the target
// alone. Through links writes the target and keeps the link. The in-place modes refuse with ELOOP
// and touch neither.
TEST(FileWriter, SymbolicLinkAtTheName) {
  struct Case {
    const char* name;
    files::WriteOptions options;
    int error;        // 0: written
    bool link_stays;  // the name is still a link afterwards
    bool target_written;
  } cases[] = {
      {"replace takes the name", {.mode = Write::replace}, 0, false, false},
      {"replace through links", {.mode = Write::replace, .through_links = true}, 0, true, true},
      {"truncate", {.mode = Write::truncate}, ELOOP, true, false},
      {"append", {.mode = Write::append}, ELOOP, true, false},
      {"truncate own plain file", {.mode = Write::truncate, .only_own_plain_file = true}, ELOOP, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "target", name = dir.path() / "name";
    write(target, "target");
    fs::create_symlink("target", name);
    EXPECT_EQ(error_of(files::write_file(name, "new", c.options)), c.error);
    EXPECT_EQ(fs::is_symlink(name), c.link_stays);
    EXPECT_EQ(read(target), c.target_written ? "new" : "target");
    // Reading the name follows a remaining link, so for through links this reads the target's new
    // content.
    if (!c.error) {
      EXPECT_EQ(read(name), "new");
    }
  }
}

// The chain is first, then second by absolute path, then repo/final by relative path. Final does
// not exist yet, so the last link dangles until the write creates the file, and both links stay
// links.
TEST(FileWriter, ThroughLinksFollowsChainsAndDanglingLinks) {
  TempDir dir;
  fs::create_directory(dir.path() / "repo");
  fs::create_symlink("repo/final", dir.path() / "second");
  fs::create_symlink(dir.path() / "second", dir.path() / "first");
  ASSERT_TRUE(files::write_file(dir.path() / "first", "made", {.mode = Write::replace, .through_links = true}));
  EXPECT_EQ(read(dir.path() / "repo" / "final"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "first"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "second"));

  // Two links naming each other never resolve to a file, which is reported as ELOOP.
  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  auto looped = files::write_file(dir.path() / "loop-a", "x", {.mode = Write::replace, .through_links = true});
  EXPECT_EQ(error_of(looped), ELOOP);
}

// Both names share one file, so a check for the caller's own plain file refuses it with EPERM. A
// plain truncate of the second name rewrites the content seen through the first.
TEST(FileWriter, OnlyOwnPlainFileRefusesAHardLinkAndLeavesItAlone) {
  TempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere", name = dir.path() / "name";
  write(elsewhere, "precious");
  fs::create_hard_link(elsewhere, name);
  EXPECT_EQ(error_of(files::write_file(name, "x", {.mode = Write::truncate, .only_own_plain_file = true})), EPERM);
  EXPECT_EQ(read(elsewhere), "precious");
  ASSERT_TRUE(files::write_file(name, "x", {.mode = Write::truncate}));
  EXPECT_EQ(read(elsewhere), "x") << "without the check the write goes through the hard link";
}

// ENXIO is what a non-blocking write-only open of a FIFO with no reader reports, so getting it
// means the open did not wait.
TEST(FileWriter, OnlyOwnPlainFileRefusesAFifoWithoutBlocking) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No reader: a blocking open would wait for ever.
  EXPECT_EQ(error_of(files::write_file(fifo, "x", {.mode = Write::truncate, .only_own_plain_file = true})), ENXIO);
}

// When asked, a read-only file is refused with EACCES. Otherwise replace succeeds, because
// renaming over a name depends on the folder's permissions, not the file's.
TEST(FileWriter, RespectReadOnly) {
  TempDir dir;
  const fs::path file = dir.path() / "f";
  write(file, "kept");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(error_of(files::write_file(file, "x", {.mode = Write::replace, .respect_read_only = true})), EACCES);
  EXPECT_EQ(read(file), "kept");
  ASSERT_TRUE(files::write_file(file, "x", {.mode = Write::replace}));
  EXPECT_EQ(read(file), "x") << "a rename replaces a read-only file when not told otherwise";
}

// A stale f.part is cleared before writing. A link planted there is removed rather than followed,
// so outside keeps its text.
TEST(FileWriter, ReplaceClearsALeftoverTemporaryButNotALinkThere) {
  TempDir dir;
  const fs::path file = dir.path() / "f", tmp = dir.path() / "f.part", outside = dir.path() / "outside";
  write(tmp, "half");
  ASSERT_TRUE(files::write_file(file, "whole", {.mode = Write::replace, .temporary_suffix = ".part"}));
  EXPECT_EQ(read(file), "whole");
  EXPECT_FALSE(fs::exists(tmp));
  // A link planted at the temporary name is removed, never written through.
  write(outside, "outside");
  fs::create_symlink(outside, tmp);
  ASSERT_TRUE(files::write_file(file, "again", {.mode = Write::replace, .temporary_suffix = ".part"}));
  EXPECT_EQ(read(file), "again");
  EXPECT_EQ(read(outside), "outside");
}

// A link in the base path itself is allowed, but one inside the relative part gives ELOOP. Leaving
// the base by ".." or an absolute path gives EXDEV.
TEST(FileWriter, Beneath) {
  TempDir dir;
  const fs::path root = dir.path() / "root", outside = dir.path() / "outside";
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  fs::create_symlink(outside, root / "link");
  fs::create_symlink(dir.path(), dir.path() / "root-via-link");
  write(outside / "f", "outside");
  struct Case {
    const char* name;
    fs::path base;
    fs::path relative;
    int error;
  } cases[] = {
      {"plain", root, "sub/f", 0},
      {"folder named through a link", dir.path() / "root-via-link" / "root", "sub/g", 0},
      {"link on the way", root, "link/f", ELOOP},
      {"way out", root, "../outside/f", EXDEV},
      {"absolute", root, outside / "f", EXDEV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (Write mode : {Write::truncate, Write::append})
      EXPECT_EQ(error_of(files::write_file(c.relative, "in", {.mode = mode, .beneath = c.base})), c.error);
  }
  // For sub/f, truncate first writes "in" and append then adds "in", giving "inin".
  EXPECT_EQ(read(root / "sub" / "f"), "inin");
  EXPECT_EQ(read(outside / "f"), "outside");

  // A base folder that does not exist fails at the open_folder step, and the error names the base,
  // not the file.
  auto missing = files::write_file("f", "x", {.beneath = dir.path() / "no-such-folder"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, files::WriteError::Step::open_folder);
  EXPECT_EQ(missing.error().path, dir.path() / "no-such-folder");
}

// A regular file stands where a folder should be. Depending on the options, the failure shows up
// at create_folder, file or opening the base, each with the message "cannot <action> <path>: Not a
// directory".
TEST(FileWriter, ErrorMessages) {
  TempDir dir;
  const fs::path blocker = dir.path() / "blocker";
  write(blocker, "x");
  auto folder = files::write_file(blocker / "sub" / "f", "x", {.mode = Write::replace, .create_folders = true});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().step, files::WriteError::Step::create_folder);
  EXPECT_EQ(folder.error().message(), "cannot create " + (blocker / "sub").string() + ": Not a directory");

  auto file = files::write_file(blocker / "f", "x", {.mode = Write::replace});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().step, files::WriteError::Step::file);
  EXPECT_EQ(file.error().message(), "cannot write " + (blocker / "f").string() + ": Not a directory");

  auto beneath = files::write_file("f", "x", {.beneath = blocker});
  ASSERT_FALSE(beneath);
  EXPECT_EQ(beneath.error().message(), "cannot open " + blocker.string() + ": Not a directory");
}

}  // namespace
