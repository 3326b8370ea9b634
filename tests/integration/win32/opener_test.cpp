// The opener through ShellExecuteExW: which addresses reach a handler as they
// are, the request that is built, and a real open of a scheme whose handler
// is reg.exe writing the address it got into the registry (no browser starts).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <tallyvine/win32/opener.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

using namespace tallyvine::win32;
using namespace std::chrono_literals;

TEST(Opener, AddressesThatReachAHandlerUnchanged) {
  struct Case {
    const char* name;
    std::string address;
    bool passes;
  } cases[] = {
      {"https", "https://tallyvine.com/login?next=%2Fpos&x=1", true},
      {"interpreter_characters", "https://a.example/?q=a&b|c<d>e^f'g'", true},
      {"percent_escapes", "https://a.example/%2Fpos?q=%41%42%c3%b1", true},
      {"environment_variable", "https://a.example/?who=%USERNAME%", false},
      {"lone_percent", "https://a.example/100%", false},
      {"percent_with_one_digit", "https://a.example/%4", false},
      {"non_ascii", "https://a.example/caf\u00e9", true},
      {"mailto", "mailto:", true},
      {"own_scheme", "tallyvine://auth/callback?code=1", true},
      {"double_quote_ends_the_argument", "https://a.example/\" --switch=x", false},
      {"lone_double_quote", "https://a.example/\"", false},
      {"space", "https://a.example/a b", false},
      {"tab", "https://a.example/a\tb", false},
      {"line_break", "https://a.example/a\r\nb", false},
      {"delete", "https://a.example/\x7f", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reaches_handler_unchanged(c.address), c.passes) << c.name;
}

TEST(Opener, TheRequestOpensTheAddressItself) {
  const std::wstring address = L"https://a.example/?q=a&b|c^d%PATH%";
  const SHELLEXECUTEINFOW info = open_request(address);
  EXPECT_EQ(info.cbSize, sizeof info);
  EXPECT_EQ(std::wstring(info.lpVerb), L"open");
  EXPECT_EQ(info.lpFile, address.c_str());
  EXPECT_EQ(info.lpParameters, nullptr);
  EXPECT_EQ(info.lpDirectory, nullptr);
  EXPECT_EQ(info.hwnd, nullptr);
  // Waits for the start, shows no dialog of the shell's own, and expands no
  // %VARIABLE% in the address.
  EXPECT_EQ(info.fMask & (SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI), ULONG(SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
  EXPECT_EQ(info.fMask & (SEE_MASK_DOENVSUBST | SEE_MASK_INVOKEIDLIST | SEE_MASK_CLASSNAME), 0u);
  EXPECT_EQ(info.nShow, SW_SHOWNORMAL);
}

constexpr wchar_t scheme[] = L"tvopenertest";
constexpr wchar_t record_key[] = L"Software\\TallyvineOpenerTest";

// A URL scheme whose handler is reg.exe storing its argument under
// HKCU\<record_key>. Wine 8 does not show HKCU classes through HKCR, so the
// scheme is written to the machine's classes as well.
class RecordingScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring command = L"\"" + std::wstring(system) + L"\\reg.exe\" add HKCU\\" + record_key +
                                 L" /v url /t REG_SZ /d \"%1\" /f";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const std::wstring base = std::wstring(L"Software\\Classes\\") + scheme;
      if (!set(root, base, L"", L"URL:Tallyvine opener test") || !set(root, base, L"URL Protocol", L"") ||
          !set(root, base + L"\\shell\\open\\command", L"", command)) {
        if (root == HKEY_CURRENT_USER) FAIL() << "cannot register the test scheme";
      }
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, record_key);
  }

  void TearDown() override {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      RegDeleteTreeW(root, (std::wstring(L"Software\\Classes\\") + scheme).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, record_key);
  }

  static bool set(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
      return false;
    const LONG r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
  }

  // What the handler recorded, once it has run.
  static std::optional<std::wstring> recorded(std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      wchar_t buffer[2048];
      DWORD size = sizeof buffer;
      if (RegGetValueW(HKEY_CURRENT_USER, record_key, L"url", RRF_RT_REG_SZ, nullptr, buffer, &size) == ERROR_SUCCESS)
        return std::wstring(buffer);
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
};

TEST_F(RecordingScheme, TheWholeAddressReachesTheHandler) {
  const std::string address = "tvopenertest://auth/callback?code=a&state=b|c^d%2F%41'e'";
  ASSERT_EQ(open_url(address), 0);
  EXPECT_EQ(recorded(), widen(address));
}

TEST_F(RecordingScheme, AddressesThatWouldChangeOnTheWayAreNotHandedOn) {
  EXPECT_EQ(open_url("tvopenertest://x\" /v other /d y"), 1);
  EXPECT_EQ(open_url("tvopenertest://x?who=%USERNAME%"), 1);
  EXPECT_FALSE(recorded(2s).has_value());
}

TEST(Opener, ASchemeWithoutHandlerIsAFailure) { EXPECT_EQ(open_url("tvnohandler-scheme://x"), 1); }

}  // namespace
