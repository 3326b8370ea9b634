// The Windows services against the real registry, named objects, pipes and
// windows of the system they run on (wine in CI).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <tallyvine/win32/placement.hpp>
#include <tallyvine/win32/scheme.hpp>
#include <tallyvine/win32/single_instance.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

using namespace tallyvine::win32;
using tallyvine::window_state::Position;
using tallyvine::window_state::Size;

// A name no other test run shares.
std::wstring unique(std::wstring_view base) {
  return std::wstring(base) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
}

std::optional<std::wstring> read_user_value(const std::wstring& key, const std::wstring& name) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_REG_SZ, nullptr,
                   buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

// Wine 8 does not show the user's classes through HKEY_CLASSES_ROOT, so the
// values are read back from HKEY_CURRENT_USER, where the program writes them.
TEST(SchemeRegistration, WritesTheUserClassesKeyForThisExecutable) {
  const std::wstring scheme = unique(L"tallyvine-test");
  ASSERT_TRUE(register_scheme(scheme, L"com.orvex.tallyvine"));
  const std::wstring exe = executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_FALSE(exe.starts_with(L"\\\\?\\"));
  for (const RegistryValue& value : scheme_values(scheme, L"com.orvex.tallyvine", exe))
    EXPECT_EQ(read_user_value(value.key, value.name), value.data) << narrow(value.key) << " " << narrow(value.name);
  EXPECT_EQ(read_user_value(L"Software\\Classes\\" + scheme + L"\\shell\\open\\command", L""),
            L"\"" + exe + L"\" \"%1\"");
  // A later start overwrites the entries with its own path.
  ASSERT_TRUE(write_user_values(scheme_values(scheme, L"com.orvex.tallyvine", L"C:\\old\\tallyvine.exe")));
  ASSERT_TRUE(register_scheme(scheme, L"com.orvex.tallyvine"));
  EXPECT_EQ(read_user_value(L"Software\\Classes\\" + scheme + L"\\DefaultIcon", L""), exe + L",0");
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + scheme).c_str());
}

TEST(SingleInstance, ASecondInstanceHandsItsLaunchToTheFirst) {
  const std::wstring name = unique(L"tallyvine-instance-test");
  SingleInstance first(name);
  ASSERT_EQ(first.claim(), true);
  auto received = std::async(std::launch::async, [&] { return first.next_launch(); });

  SingleInstance second(name);
  ASSERT_EQ(second.claim(), false);
  const Launch launch{{"C:\\Program Files\\Tallyvine\\tallyvine.exe", "tallyvine://auth/callback#section"},
                      "C:\\Users\\ana\\Escritorio \xc3\xb1"};
  ASSERT_TRUE(second.hand_over(launch));
  ASSERT_EQ(received.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto got = received.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, launch);

  // A message over the cap is dropped; the next launch still arrives.
  auto next = std::async(std::launch::async, [&] { return first.next_launch(); });
  Launch huge{{std::string(max_launch_bytes, 'a')}, "C:\\"};
  EXPECT_FALSE(second.hand_over(huge));
  const Launch plain{{"tallyvine.exe"}, "C:\\"};
  ASSERT_TRUE(second.hand_over(plain));
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(next.get(), plain);

  // stop() ends a wait from another thread.
  auto stopped = std::async(std::launch::async, [&] { return first.next_launch(); });
  first.stop();
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(stopped.get());
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheFirstEnds) {
  const std::wstring name = unique(L"tallyvine-instance-test");
  {
    SingleInstance first(name);
    ASSERT_EQ(first.claim(), true);
  }
  SingleInstance again(name);
  EXPECT_EQ(again.claim(), true);
}

TEST(WindowStateFile, InTheRoamingApplicationDataFolder) {
  auto file = window_state_file("com.orvex.tallyvine");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), L"window-state.json");
  EXPECT_EQ(file->parent_path().filename(), L"com.orvex.tallyvine");
  wchar_t appdata[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0u);
  EXPECT_EQ(file->parent_path().parent_path(), std::filesystem::path(appdata));
}

class PlacementWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"Tallyvine", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 1280, 800,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hwnd_, nullptr) << error_text(GetLastError());
    ShowWindow(hwnd_, SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(PlacementWindow, InnerSizeAndOuterPositionAreExact) {
  Win32StateWindow window(hwnd_);
  ASSERT_TRUE(window.set_inner_size(Size{1024, 700}));
  ASSERT_TRUE(window.set_outer_position(Position{312, 120}));
  EXPECT_EQ(window.inner_size(), (Size{1024, 700}));
  EXPECT_EQ(window.outer_position(), (Position{312, 120}));
  EXPECT_EQ(window.is_maximized(), false);
}

TEST_F(PlacementWindow, FarOutsideEveryMonitorIsAppliedAsStored) {
  Win32StateWindow window(hwnd_);
  ASSERT_TRUE(window.set_outer_position(Position{-30000, 50}));
  EXPECT_EQ(window.outer_position(), (Position{-30000, 50}));
}

TEST_F(PlacementWindow, MaximizedKeepsTheStoredRectangleToReturnTo) {
  Win32StateWindow window(hwnd_);
  ASSERT_TRUE(window.set_inner_size(Size{900, 650}));
  ASSERT_TRUE(window.set_outer_position(Position{40, 30}));
  RECT stored{};
  GetWindowRect(hwnd_, &stored);
  ASSERT_TRUE(window.maximize());
  EXPECT_EQ(window.is_maximized(), true);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(hwnd_, &placement));
  EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, stored.right - stored.left);
  EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, stored.bottom - stored.top);
  ShowWindow(hwnd_, SW_RESTORE);
  EXPECT_EQ(window.is_maximized(), false);
  EXPECT_EQ(window.inner_size(), (Size{900, 650}));
}

}  // namespace
