// The pure rules of the Windows services: command lines as Windows splits them
// again, the launch message between two instances, and the scheme's registry
// values.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tallyvine/win32/command_line.hpp>
#include <tallyvine/win32/scheme.hpp>
#include <tallyvine/win32/single_instance.hpp>

namespace {

using namespace tallyvine::win32;

// The system's own splitter, the rule the C runtime follows too.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  // CommandLineToArgvW hands back one block that holds the pointer array and the strings, so the
  // strings are copied into the vector before LocalFree releases the block.
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(args, args + count);
  LocalFree(args);
  return out;
}

// name becomes the gtest case name through the generator below, so each must be unique and use
// only letters, digits and underscores.
struct ArgCase {
  const char* name;
  std::wstring arg;
};

class CommandLineTable : public ::testing::TestWithParam<ArgCase> {};

TEST_P(CommandLineTable, SplitsBackUnchanged) {
  // The argument sits between two fixed words. The first word is split by the program-name rule,
  // which ignores backslash escapes, so it is kept plain. The trailing "last" catches quoting that
  // leaks: for instance, a trailing backslash left undoubled before a closing quote would turn
  // that quote literal and pull " last" into the same argument.
  const std::vector<std::wstring> argv = {L"program", GetParam().arg, L"last"};
  // The streamed wide string puts the built command line into the failure message.
  EXPECT_EQ(split(command_line(argv)), argv) << command_line(argv).c_str();
}

// Backslashes only matter before a quote. For a\"b to split back, that quote needs an odd run of
// backslashes before it: the one real backslash doubled, plus one to escape the quote, three in
// all. A trailing backslash before a closing quote is doubled in the same way. The characters &,
// |, % and ^ have no meaning to the splitter and must come back as they are. The non-ASCII case
// includes a character outside the BMP, which is a surrogate pair in UTF-16.
INSTANTIATE_TEST_SUITE_P(Win32, CommandLineTable,
                         ::testing::Values(ArgCase{"plain", L"plain"}, ArgCase{"empty", L""}, ArgCase{"blank", L"a b"},
                                           ArgCase{"tab_and_line_break", L"a\tb\nc"}, ArgCase{"quote", L"say \"hi\""},
                                           ArgCase{"backslash_before_quote", L"a\\\"b"},
                                           ArgCase{"trailing_backslash", L"C:\\dir with space\\"},
                                           ArgCase{"trailing_backslashes", L"x\\\\"}, ArgCase{"only_quotes", L"\"\"\""},
                                           ArgCase{"unc_path", L"\\\\server\\share\\f.txt"},
                                           ArgCase{"interpreter_characters", L"a&b|c<d>e^f%PATH%;$(x)`y"},
                                           ArgCase{"non_ascii", L"Pedido \u00f1 \u20ac \U0001F600"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The Start-Process text holds spaces yet must come back as one element. It names the file through
// an environment variable, so no path appears in the command line itself.
TEST(PowerShellPrint, ArgumentVectorInItsOrder) {
  const std::vector<std::wstring> expected = {
      L"powershell", L"-NoProfile", L"-Command",
      L"Start-Process -FilePath $env:TALLYVINE_TICKET_FILE -Verb Print -WindowStyle Hidden"};
  EXPECT_EQ(powershell_print_argv(), expected);
  EXPECT_EQ(split(command_line(powershell_print_argv())), expected);
}

TEST(SchemeValues, TheFourValuesOfTheUserClassesKey) {
  const std::wstring exe = L"C:\\Users\\ana\\AppData\\Local\\Programs\\Tallyvine\\tallyvine.exe";
  // An empty value name is the key's default value. An empty "URL Protocol" value marks the key as
  // a URL scheme. ",0" picks icon index 0 of the exe. The command quotes both the exe and %1, so
  // spaces in either stay one argument.
  const std::vector<RegistryValue> expected = {
      {L"Software\\Classes\\tallyvine", L"", L"URL:com.orvex.tallyvine protocol"},
      {L"Software\\Classes\\tallyvine", L"URL Protocol", L""},
      {L"Software\\Classes\\tallyvine\\DefaultIcon", L"", exe + L",0"},
      {L"Software\\Classes\\tallyvine\\shell\\open\\command", L"", L"\"" + exe + L"\" \"%1\""},
  };
  EXPECT_EQ(scheme_values(L"tallyvine", L"com.orvex.tallyvine", exe), expected);
}

TEST(LaunchMessage, RoundTrips) {
  // The argument strings include quotes, an ampersand, an empty string and a non-ASCII byte pair.
  // A zero-length string must survive the encoding just as the others do.
  const Launch launch{{"C:\\Program Files\\tallyvine.exe", "tallyvine://auth/callback?code=1&x=\"y\"", "", "\xc3\xb1"},
                      "C:\\Users\\ana"};
  EXPECT_EQ(decode_launch(encode_launch(launch)), launch);
}

struct DecodeCase {
  const char* name;
  std::string message;
};

class MalformedLaunch : public ::testing::TestWithParam<DecodeCase> {};

// Each malformed message must give an empty optional, never a partly filled Launch.
TEST_P(MalformedLaunch, IsRefused) { EXPECT_FALSE(decode_launch(GetParam().message).has_value()); }

// Writes v as four little-endian bytes: u32(5) is 05 00 00 00, the count and length fields the
// messages below are built from.
std::string u32(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                     static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
}

// The cases are laid out as a count, then length-prefixed strings. length_past_end declares 5
// bytes but carries 3. missing_string declares 2 strings but holds one. trailing_bytes has a stray
// byte after the last string. too_many_arguments is only a count, two above max_launch_arguments.
// longer_than_the_cap holds one string of max_launch_bytes bytes, so the message is 8 bytes over
// that cap.
INSTANTIATE_TEST_SUITE_P(Win32, MalformedLaunch,
                         ::testing::Values(DecodeCase{"empty", ""}, DecodeCase{"no_strings", u32(0)},
                                           DecodeCase{"truncated_count", std::string("\x01\x00", 2)},
                                           DecodeCase{"length_past_end", u32(1) + u32(5) + "abc"},
                                           DecodeCase{"missing_string", u32(2) + u32(1) + "a"},
                                           DecodeCase{"trailing_bytes", u32(1) + u32(1) + "a" + "z"},
                                           DecodeCase{"too_many_arguments", u32(max_launch_arguments + 2)},
                                           DecodeCase{"longer_than_the_cap", u32(1) + u32(max_launch_bytes) +
                                                                                 std::string(max_launch_bytes, 'a')}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
