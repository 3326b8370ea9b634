#pragma once
// The desktop's default handler for an address, through ShellExecuteExW: the
// Windows form of the opener that open_external_url uses once its allow-list
// has accepted the address.
#include <windows.h>

#include <shellapi.h>

#include <expected>
#include <string>
#include <string_view>

namespace tallyvine::win32 {

// Whether `address` can go to a handler as it is. Windows starts most URL
// handlers with a command line of their own registration, commonly
// `"browser.exe" "%1"`, where a double quote in the address ends the argument
// and the rest becomes the browser's own switches. A URL never holds a double
// quote, a space or a control character unencoded, so such an address is
// refused instead of handed on; the allow-list has accepted it, but only on its
// prefix. The handler's command line may also have its %NAME% expanded from
// the environment (wine does it for every handler, Windows for commands
// stored as REG_EXPAND_SZ), which would hand the user's folder or name to a
// web page; so a "%" must begin an escape of two hexadecimal digits, as it
// does in any valid URL.
bool reaches_handler_unchanged(std::string_view address);

// The shell-execute request for `address`, which must outlive it: the "open"
// verb on the address itself, no parameters and no working folder, no error
// dialog of the shell's own, and the call returns only once the handler has
// been started.
SHELLEXECUTEINFOW open_request(const std::wstring& address);

// Opens an address that the allow-list has accepted and waits for the
// shell-execute call. 0 when the handler was started; 1 when the shell
// reported failure or the address cannot reach a handler unchanged (the
// mechanism has no exit status, so its failure counts as a nonzero one).
int open_url(std::string_view address);

}  // namespace tallyvine::win32
