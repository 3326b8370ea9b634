// The file dialogs on a real window of the system they run on (wine on Xvfb
// in CI): a second thread finds the dialog, reads what it shows, types a name
// or leaves the one shown, and accepts or cancels it. The dialog is found by
// its title and its file name is typed into its visible edit control, as a
// user would; that works on wine's dialog and is expected to on Windows'.
#include <windows.h>

#include <dlgs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <tallyvine/win32/file_dialog.hpp>
#include <tallyvine/win32/text.hpp>

#include "temp_dir.hpp"

namespace {

using namespace tallyvine::win32;

TEST(FileDialog, FilterPatterns) {
  struct Case {
    const char* name;
    std::vector<std::string> extensions;
    std::wstring pattern;
  };
  const Case cases[] = {
      {"one extension", {"png"}, L"*.png"},
      {"several, in order", {"png", "jpg", "jpeg"}, L"*.png;*.jpg;*.jpeg"},
      {"a leading dot is dropped", {".txt", "..csv"}, L"*.txt;*.csv"},
      {"a compound extension", {"tar.gz"}, L"*.tar.gz"},
      {"every file", {"*"}, L"*.*"},
      {"not ASCII", {"año"}, L"*.año"},
      {"a semicolon would add a pattern", {"a;*", "txt"}, L"*.txt"},
      {"wildcards would widen the pattern", {"p?g", "*.png", "x*"}, L""},
      {"a blank, a quote or a control character", {"x y", "a\"b", "a\tb"}, L""},
      {"empty ones are left out", {"", ".", "pdf"}, L"*.pdf"},
      {"no extension at all", {}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filter_pattern(c.extensions), c.pattern);
  }
}

// What the driving thread does once the dialog is up.
struct Action {
  bool accept = true;                // false: cancel
  std::optional<std::wstring> type;  // typed as the file name before accepting
};

struct Seen {
  bool found = false;
  HWND owner = nullptr;
  bool owner_enabled = true;
  std::wstring name_shown;          // the file name the dialog opened with
  std::vector<std::wstring> types;  // the names in the file-type list
};

HWND visible_child(HWND dialog, const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    HWND found;
  } search{cls, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the search's address comes back as the LPARAM.
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t name[64] = {};
        GetClassNameW(w, name, static_cast<int>(std::size(name)));
        if (wcscmp(name, s->cls) != 0 || !IsWindowVisible(w)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring text_of(HWND w) {
  wchar_t text[512] = {};
  GetWindowTextW(w, text, static_cast<int>(std::size(text)));
  return text;
}

// Waits for the dialog titled `title` to be shown with its name field, notes
// what it shows, and acts on it.
Seen drive(const std::wstring& title, const Action& action) {
  Seen seen;
  HWND dialog = nullptr;
  HWND name = nullptr;
  for (int i = 0; i < 400 && !name; ++i) {
    dialog = FindWindowW(L"#32770", title.c_str());
    if (dialog && IsWindowVisible(dialog)) name = visible_child(dialog, L"Edit");
    if (!name) Sleep(50);
  }
  if (!name) return seen;
  seen.found = true;
  seen.owner = GetWindow(dialog, GW_OWNER);
  seen.owner_enabled = seen.owner && IsWindowEnabled(seen.owner);
  seen.name_shown = text_of(name);
  if (HWND types = GetDlgItem(dialog, cmb1)) {
    const auto count = SendMessageW(types, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[256] = {};
      SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      seen.types.emplace_back(item);
    }
  }
  if (action.type) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(action.type->c_str()));
  PostMessageW(dialog, WM_COMMAND, action.accept ? IDOK : IDCANCEL, 0);
  return seen;
}

enum class Kind { open, open_several, directory, save };

// One dialog: what it is asked for, what the user does, and what it answers.
// Paths are written from the test's folder on: `default_path` and `chosen`
// are appended to it.
struct DialogCase {
  const char* id;
  Kind kind;
  std::string default_path;
  bool filtered;  // with a filter without a usable extension, and one without a name
  Action action;
  std::optional<std::vector<std::string>> chosen;
  std::wstring name_shown;  // none expected when empty
};

// Test names and failure messages show a case by its id.
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.id; }

const Action cancel{false, std::nullopt};
const Action accept{true, std::nullopt};
Action type(std::wstring name) { return Action{true, std::move(name)}; }
using Paths = std::vector<std::string>;

const DialogCase dialog_cases[] = {
    {"OpenCancelled", Kind::open, "", false, cancel, std::nullopt, L""},
    {"SaveCancelled", Kind::save, "", false, cancel, std::nullopt, L""},
    // A save dialog adds the first filter's extension to a name typed without one.
    {"SaveAddsTheFirstFiltersExtension", Kind::save, "", true, type(L"informe"), Paths{"\\informe.txt"}, L""},
    {"SaveOpensOnTheDefaultPathsFolderAndName", Kind::save, "\\nota del día.txt", false, accept,
     Paths{"\\nota del día.txt"}, L"nota del día.txt"},
    {"SaveWithADefaultPathInForwardSlashes", Kind::save, "/nueva.txt", false, accept, Paths{"\\nueva.txt"},
     L"nueva.txt"},
    {"OpenInTheDefaultFolder", Kind::open, "", true, type(L"a.txt"), Paths{"\\a.txt"}, L""},
    {"OpenSeveral", Kind::open_several, "", false, type(L"\"a.txt\" \"b.txt\""), Paths{"\\a.txt", "\\b.txt"}, L""},
    {"AFolder", Kind::directory, "", false, type(L"sub"), Paths{"\\sub"}, L""},
};

// Each dialog is a test of its own: wine takes a few seconds to open and
// close one, more on a busy machine.
class FileDialogShown : public ::testing::TestWithParam<DialogCase> {};

TEST_P(FileDialogShown, AnswersWhatTheUserChoseModalToItsWindow) {
  const DialogCase& c = GetParam();
  HWND owner = CreateWindowExW(0, L"STATIC", L"Tallyvine", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  // A folder whose name is not ASCII, holding two files and a folder.
  const tallyvine::testing::TempDir temp("tv-file-dialog");
  const std::filesystem::path dir = temp.path() / L"Diálogos";
  std::filesystem::create_directories(dir / L"sub");
  std::ofstream(dir / L"a.txt") << "a";
  std::ofstream(dir / L"b.txt") << "b";
  const std::string folder = narrow(dir.wstring());

  FileDialogOptions options;
  options.save = c.kind == Kind::save;
  options.multiple = c.kind == Kind::open_several;
  options.directory = c.kind == Kind::directory;
  options.default_path = folder + c.default_path;
  if (c.filtered) options.filters = {{"Texto", {"txt"}}, {"Sin extensiones", {"a;b"}}, {"", {"csv"}}};
  // A title of this process's own, so that no other test's dialog is driven.
  options.title = "Elegir archivo " + std::to_string(GetCurrentProcessId());
  std::optional<Paths> expected;
  if (c.chosen) {
    expected.emplace();
    for (const std::string& path : *c.chosen) expected->push_back(folder + path);
  }

  auto driver = std::async(std::launch::async, drive, widen(options.title), c.action);
  const auto chosen = show_file_dialog(owner, options);
  ASSERT_EQ(driver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Seen seen = driver.get();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  if (!c.name_shown.empty()) {
    EXPECT_EQ(seen.name_shown, c.name_shown);
  }
  if (c.filtered) {
    EXPECT_EQ(seen.types, (std::vector<std::wstring>{L"Texto", L"*.csv"}));
  }
  EXPECT_EQ(chosen, expected);
  DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(Table, FileDialogShown, ::testing::ValuesIn(dialog_cases),
                         [](const ::testing::TestParamInfo<DialogCase>& p) { return std::string(p.param.id); });

}  // namespace
