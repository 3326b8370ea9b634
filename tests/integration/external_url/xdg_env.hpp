#pragma once
// A throwaway desktop for tests: HOME and the XDG folders under one temporary
// folder, no desktop environment detected, and a recording handler registered
// as the default for some URL schemes the way a desktop registers one (a
// .desktop entry plus `xdg-mime default`). Each run of the handler writes its
// arguments, NUL-terminated, to a file of its own, so the test sees every
// process it started and exactly what each received.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tallyvine::testing {

class XdgSandbox {
 public:
  XdgSandbox() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tv-xdg-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    for (const char* d : {"home", "config", "data/applications", "sysdata", "runs", "cwd"})
      std::filesystem::create_directories(root_ / d);
    set("HOME", root_ / "home");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_DATA_HOME", root_ / "data");
    set("XDG_DATA_DIRS", root_ / "sysdata");
    set("RECORD_DIR", root_ / "runs");
    // xdg-open's generic opener asks only that some display be named; the
    // recording handler never talks to it.
    ::setenv("DISPLAY", ":97", 1);
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_DESKTOP", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                          "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "BROWSER", "RECORDER_EXIT"})
      ::unsetenv(v);
    old_cwd_ = std::filesystem::current_path();
    // Anything an injected command might create would land here.
    std::filesystem::current_path(root_ / "cwd");

    std::filesystem::path recorder = root_ / "recorder";
    std::ofstream(recorder) << "#!/bin/sh\n"
                               "out=\"$RECORD_DIR/run.$$\"\n"
                               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n"
                               "exit \"${RECORDER_EXIT:-0}\"\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    std::ofstream(root_ / "data/applications/tv-test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n";
    std::system(
        "xdg-mime default tv-test-recorder.desktop x-scheme-handler/https x-scheme-handler/http "
        "x-scheme-handler/mailto");
  }
  ~XdgSandbox() {
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }

  // The argument lists of every handler run so far.
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& f : std::filesystem::directory_iterator(root_ / "runs")) {
      if (f.path().extension() == ".tmp") continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string all = ss.str();
      std::vector<std::string> args;
      std::size_t start = 0;
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
          args.push_back(all.substr(start, i - start));
          start = i + 1;
        }
      out.push_back(args);
    }
    return out;
  }
  void clear_runs() const {
    for (const auto& f : std::filesystem::directory_iterator(root_ / "runs")) std::filesystem::remove(f.path());
  }
  // Files that appeared in the working folder (the trace of an injected command).
  std::size_t stray_files() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(root_ / "cwd"), std::filesystem::directory_iterator()));
  }

 private:
  static void set(const char* name, const std::filesystem::path& p) { ::setenv(name, p.c_str(), 1); }
  std::filesystem::path root_;
  std::filesystem::path old_cwd_;
};

}  // namespace tallyvine::testing
