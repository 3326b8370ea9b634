// The program's resources read back from the built tallyvine.exe with the
// system's own calls: the version resource and the icon group.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tallyvine/settings.hpp>
#include <tallyvine/win32/text.hpp>

namespace {

using tallyvine::win32::error_text;
using tallyvine::win32::widen;

// The build names the program by its path on the build machine; under wine a
// Unix path is reached through drive Z:.
std::wstring program_path() {
  std::wstring path = widen(TV_TALLYVINE_EXE);
  if (path.starts_with(L"/")) {
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    path = L"Z:" + path;
  }
  return path;
}

TEST(Resources, TheVersionResourceCarriesTheProjectVersionAndTheMaker) {
  const std::wstring exe = program_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << error_text(GetLastError());
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data())) << error_text(GetLastError());

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(TV_VERSION_MAJOR << 16 | TV_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TV_VERSION_PATCH << 16));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const std::wstring maker = widen(tallyvine::settings::maker_name);
  const std::wstring product = widen(tallyvine::settings::product_name);
  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"CompanyName", maker},
      {L"ProductName", product},
      {L"FileDescription", product},
      {L"FileVersion", widen(TALLYVINE_VERSION)},
      {L"ProductVersion", widen(TALLYVINE_VERSION)},
      {L"OriginalFilename", L"tallyvine.exe"},
      {L"LegalCopyright", L"\u00a9 " + maker},  // the script's UTF-8 read as such
  };
  for (const auto& [name, expected] : strings) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars))
        << tallyvine::win32::narrow(name);
    EXPECT_EQ(std::wstring(value), expected) << tallyvine::win32::narrow(name);
  }
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(Resources, TheIconGroupHoldsEverySizeAndEachImageLoads) {
  HMODULE exe = LoadLibraryExW(program_path().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr) << error_text(GetLastError());
  HRSRC group_info = FindResourceW(exe, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group_info, nullptr);
  const auto* group = static_cast<const IconGroup*>(LockResource(LoadResource(exe, group_info)));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->type, 1);
  std::vector<int> sides;
  for (WORD i = 0; i < group->count; ++i) sides.push_back(group->entries[i].width == 0 ? 256 : group->entries[i].width);
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

  // The system picks an image for a size from the group and makes an icon of it.
  for (int side : {16, 32, 256}) {
    const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<IconGroup*>(group)), TRUE, side, side,
                                               LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0) << side;
    HRSRC image_info = FindResourceW(exe, MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_NE(image_info, nullptr) << side;
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(exe, image_info)));
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(exe, image_info), TRUE, 0x00030000, side, side,
                                          LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << side;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, side);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(exe);
}

}  // namespace
