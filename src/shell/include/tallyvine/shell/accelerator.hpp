#pragma once
// Menu accelerators as the application writes them ("CmdOrCtrl+Shift+M"),
// read into modifiers and a key. The one translator of the shell; the backend
// turns the result into its toolkit's form.
#include <optional>
#include <string>
#include <string_view>

namespace tallyvine::shell {

struct Accelerator {
  bool control = false;  // Ctrl, Control, CmdOrCtrl, CommandOrControl
  bool shift = false;
  bool alt = false;    // Alt, Option
  bool super = false;  // Super, Meta, Cmd, Command
  // The key by its X keysym name: a letter in lower case, "comma", "plus",
  // "Return", "F5". Whether such a key exists is the backend's to say.
  std::string key;
};

// Modifiers compare without case; the last word is the key, and a trailing
// "+" is the plus key itself ("CmdOrCtrl++"). nullopt for an unknown modifier
// or a missing key.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace tallyvine::shell
