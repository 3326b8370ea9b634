#pragma once
// UTF-8 and the UTF-16 of the Windows API, and the system's error texts.
#include <string>
#include <string_view>

namespace tallyvine::win32 {

// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar makes it.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);
// The system's description of a Windows error code, in UTF-8, without the
// trailing line break.
std::string error_text(unsigned long code);

}  // namespace tallyvine::win32
