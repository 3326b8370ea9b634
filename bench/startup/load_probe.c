/* Preloaded into a WebKitGTK browser by the start-up benchmark. It wraps
 * webkit_web_view_load_uri so that the first load the program starts reports
 * when it finished: one line "<CLOCK_MONOTONIC ns> <uri>" appended to the file
 * named by TV_LOAD_PROBE. The same probe goes into both programs compared, so
 * neither is measured differently. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static int reported;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = 1;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const char *path = getenv("TV_LOAD_PROBE");
  FILE *f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  fprintf(f, "%lld %s\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec, webkit_web_view_get_uri(view));
  fclose(f);
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*real)(WebKitWebView *, const gchar *);
  if (!real) real = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  static int connected;
  if (!connected) {
    connected = 1;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  real(view, uri);
}
