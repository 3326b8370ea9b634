// Holds wine's desktop open for a whole test run.
//
// Wine closes its desktop about a second after the last program using it has
// ended, and the next program that needs a window starts explorer.exe again.
// That explorer inherits the program's standard output and error, which under
// CTest are CTest's pipe to the test, and keeps them for as long as other tests
// keep the desktop in use: CTest then waits for a test that has long ended
// until its timeout. Started before CTest with its output going elsewhere, this
// program is the desktop's user for the whole run, and its explorer holds
// nothing of CTest's.
//
// It prints "desktop ready" once the desktop is up, then waits until the
// session's `wineserver -k` ends it.
#include <windows.h>

#include <cstdio>

int main() {
  if (GetDesktopWindow() == nullptr) {
    std::fputs("no desktop\n", stderr);
    return 1;
  }
  std::puts("desktop ready");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
