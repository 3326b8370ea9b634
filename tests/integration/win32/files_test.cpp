// The program's file writer on Windows, against the system's files: writes in
// place, and writes confined beneath a folder, which no "..", absolute name or
// reparse point on the way may leave.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <tallyvine/platform/files.hpp>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = tallyvine::platform::files;

// Reads in binary mode so the comparison sees the file's bytes as written, with no newline
// translation.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The codes the writer is expected to report, in the generic category: ELOOP when a reparse point
// lies on the way, EXDEV when the name would lead outside the folder.
const std::error_code link_refused{ELOOP, std::generic_category()}, way_out{EXDEV, std::generic_category()};

TEST(FileWriter, BeneathAFolderWritesOnlyInsideIt) {
  tallyvine::testing::TempDir dir("tv-files");
  const fs::path root = dir.path() / "scope";
  fs::create_directories(root / "sub");
  std::ofstream(root / "sub" / "old.txt", std::ios::binary) << "a much longer old text";
  std::ofstream(dir.path() / "outside.txt", std::ios::binary) << "outside";

  struct Case {
    const char* name;
    fs::path relative;
    files::Write mode;
    std::string write;
    std::optional<std::error_code> error;  // nullopt: written
    std::string content;                   // the file's content afterwards, when written
  };
  // Windows error codes are expected in the system category, so that they compare equal to what
  // the writer reports from the system.
  const auto system_error = [](DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); };
  // The cases run in order against one folder: "appended" relies on "shortening it" having left
  // "short", so reordering them changes the expected content. "up and back in" shows that a ".."
  // is refused even when the name would land inside again.
  const Case cases[] = {
      {"a new file", "new.txt", files::Write::truncate, "one", std::nullopt, "one"},
      {"in a subfolder, shortening it", "sub/old.txt", files::Write::truncate, "short", std::nullopt, "short"},
      {"appended", "sub/old.txt", files::Write::append, "+more", std::nullopt, "short+more"},
      {"either separator", L"sub\\back.txt", files::Write::truncate, "back", std::nullopt, "back"},
      {"a missing folder", "missing/x.txt", files::Write::truncate, "x", system_error(ERROR_PATH_NOT_FOUND), ""},
      {"up and out", "../outside.txt", files::Write::truncate, "x", way_out, ""},
      {"up and back in", "sub/../new.txt", files::Write::truncate, "x", way_out, ""},
      {"an absolute name", dir.path() / "outside.txt", files::Write::truncate, "x", way_out, ""},
      {"a rooted name", L"\\outside.txt", files::Write::truncate, "x", way_out, ""},
      {"a folder", "sub", files::Write::truncate, "x", system_error(ERROR_ACCESS_DENIED), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each write is confined beneath root, and every refusal in the table is expected at the file
    // step rather than at opening the folder.
    auto written = files::write_file(c.relative, c.write, {.mode = c.mode, .beneath = root});
    if (!c.error) {
      ASSERT_TRUE(written) << written.error().message();
      EXPECT_EQ(read(root / c.relative), c.content);
    } else {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().code, *c.error) << written.error().message();
      EXPECT_EQ(written.error().step, files::WriteError::Step::file);
    }
  }
  // After all cases the file beside the root keeps its text and the missing folder was not made,
  // so no refused write touched anything outside or created folders on the way.
  EXPECT_EQ(read(dir.path() / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));

  // With a root that does not exist, the failure is reported at the open_folder step instead.
  auto no_folder = files::write_file("x.txt", "x", {.beneath = dir.path() / "no-such-folder"});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().step, files::WriteError::Step::open_folder);
}

// A junction, made with the file system's own request; nullopt where the file
// system keeps no reparse points.
bool make_junction(const fs::path& at, const fs::path& target) {
  // The junction starts as an empty folder; opening it with backup semantics and the reparse-point
  // flag gives a handle on the folder itself, to which the reparse data is attached.
  fs::create_directory(at);
  HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring& print = target.native();
  const std::wstring substitute = L"\\??\\" + print;
  // REPARSE_DATA_BUFFER's mount-point form: tag, length, reserved, then the
  // two names' offsets and lengths and the names, each ending in a NUL.
  std::vector<char> data(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // For a 4-character target the substitute has 8 characters, so data holds 16+(8+4+2)*2 = 44
  // bytes; the length field is 44-8 = 36, the substitute sits at offset 0 with 16 bytes and the
  // print name at offset (8+1)*2 = 18 with 8 bytes, offsets counting from byte 16.
  const WORD fields[] = {static_cast<WORD>(data.size() - 8),
                         0,
                         0,
                         static_cast<WORD>(substitute.size() * 2),
                         static_cast<WORD>((substitute.size() + 1) * 2),
                         static_cast<WORD>(print.size() * 2)};
  std::memcpy(data.data(), &tag, sizeof tag);
  std::memcpy(data.data() + 4, fields, sizeof fields);
  std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * 2, print.c_str(), (print.size() + 1) * 2);
  DWORD got = 0;
  // Where the file system refuses the request, this returns false and the test skips.
  const BOOL made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr,
                                    0, &got, nullptr);
  CloseHandle(h);
  return made != FALSE;
}

TEST(FileWriter, BeneathAFolderNoJunctionIsFollowed) {
  tallyvine::testing::TempDir dir("tv-files");
  const fs::path root = dir.path() / "scope", elsewhere = dir.path() / "elsewhere";
  fs::create_directories(root);
  fs::create_directories(elsewhere);
  if (!make_junction(root / "jump", elsewhere)) GTEST_SKIP() << "this file system keeps no reparse points (wine)";
  auto written = files::write_file("jump/x.txt", "x", {.beneath = root});
  ASSERT_FALSE(written);
  // The writer refuses on meeting the junction, and nothing appears in the folder it points to.
  EXPECT_EQ(written.error().code, link_refused);
  EXPECT_FALSE(fs::exists(elsewhere / "x.txt"));
}

}  // namespace
