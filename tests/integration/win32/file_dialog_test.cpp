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

TEST(FileDialog, AnswersWhatTheUserChoseModalToItsWindow) {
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

  enum class Kind { open, open_several, directory, save };
  auto dialog = [](Kind kind, std::string default_path, bool filtered = false) {
    FileDialogOptions o;
    o.save = kind == Kind::save;
    o.multiple = kind == Kind::open_several;
    o.directory = kind == Kind::directory;
    o.default_path = std::move(default_path);
    // A filter without a usable extension, and one without a name.
    if (filtered) o.filters = {{"Texto", {"txt"}}, {"Sin extensiones", {"a;b"}}, {"", {"csv"}}};
    return o;
  };
  const Action cancel{false, std::nullopt};
  const Action accept{true, std::nullopt};
  auto type = [](std::wstring name) { return Action{true, std::move(name)}; };
  using Paths = std::vector<std::string>;
  struct Case {
    const char* name;
    FileDialogOptions options;
    Action action;
    std::optional<Paths> chosen;
    std::wstring name_shown;
  };
  const Case cases[] = {
      {"an open dialog cancelled", dialog(Kind::open, folder), cancel, std::nullopt, L""},
      {"a save dialog cancelled", dialog(Kind::save, folder), cancel, std::nullopt, L""},
      {"a save dialog adds the first filter's extension to a typed name", dialog(Kind::save, folder, true),
       type(L"informe"), Paths{folder + "\\informe.txt"}, L""},
      {"a save dialog opens on the default path's folder and name", dialog(Kind::save, folder + "\\nota del día.txt"),
       accept, Paths{folder + "\\nota del día.txt"}, L"nota del día.txt"},
      {"a default path with forward slashes", dialog(Kind::save, folder + "/nueva.txt"), accept,
       Paths{folder + "\\nueva.txt"}, L"nueva.txt"},
      {"an open dialog in the default folder", dialog(Kind::open, folder, true), type(L"a.txt"),
       Paths{folder + "\\a.txt"}, L""},
      {"several files", dialog(Kind::open_several, folder), type(L"\"a.txt\" \"b.txt\""),
       Paths{folder + "\\a.txt", folder + "\\b.txt"}, L""},
      {"a folder", dialog(Kind::directory, folder), type(L"sub"), Paths{folder + "\\sub"}, L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A title of its own for each case, so that a dialog left over from a
    // failed case is never the one driven.
    FileDialogOptions options = c.options;
    options.title = "Elegir archivo " + std::to_string(++n) + " " + std::to_string(GetCurrentProcessId());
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
    if (!options.filters.empty()) {
      EXPECT_EQ(seen.types, (std::vector<std::wstring>{L"Texto", L"*.csv"}));
    }
    EXPECT_EQ(chosen, c.chosen);
  }
  DestroyWindow(owner);
}

}  // namespace
