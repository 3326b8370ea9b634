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

// Windows PowerShell asking the program associated with text files to print
// `file` on the default printer, with that program's window hidden. The file
// path is an argument of the script ($args[0]), never part of its text.
std::vector<std::wstring> powershell_print_argv(const std::filesystem::path& file);

}  // namespace tallyvine::win32
