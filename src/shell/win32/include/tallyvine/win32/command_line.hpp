#pragma once
// Command lines for CreateProcessW. Windows hands a child one string; the
// child's C runtime (PowerShell's too) splits it again, so each argument is
// quoted in the form that splitting gives back unchanged.
#include <filesystem>
#include <string>
#include <vector>

namespace tallyvine::win32 {

// The arguments joined with blanks, each quoted where needed: an argument
// without blanks, tabs, line breaks or quotes stays as it is; any other is put
// in double quotes, with a quote escaped by a backslash and the backslashes
// before a quote (or before the closing quote) doubled.
std::wstring command_line(const std::vector<std::wstring>& argv);

// The environment variable that hands the ticket file's path to PowerShell.
inline constexpr wchar_t powershell_print_variable[] = L"TALLYVINE_TICKET_FILE";

// Windows PowerShell asking the program associated with text files to print
// the file named by powershell_print_variable on the default printer, with
// that program's window hidden. powershell.exe joins every argument after
// -Command into the script's text (it fills no $args), so a path passed as an
// argument would be read as PowerShell code: "(", "$", ";" or a quote in the
// user's folder name would break the print or run code. The path travels in
// the child's environment instead and is read as one value.
std::vector<std::wstring> powershell_print_argv();

}  // namespace tallyvine::win32
