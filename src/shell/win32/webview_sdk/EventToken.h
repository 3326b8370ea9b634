// The WebView2 SDK's header includes "EventToken.h" as Windows spells it;
// mingw-w64 ships the same declarations as <eventtoken.h>, and this file
// system tells the two names apart.
#pragma once
#include <eventtoken.h>
