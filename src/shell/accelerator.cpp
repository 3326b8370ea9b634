#include <tallyvine/shell/accelerator.hpp>

#include <cctype>
#include <utility>

namespace tallyvine::shell {

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  std::string key_name;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    // A trailing "+" is the plus key itself ("CmdOrCtrl++").
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    std::string_view word = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    std::string lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plus == std::string_view::npos) {
      key_name = std::string(word);
      break;
    }
    if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") a.control = true;
    else if (lower == "shift") a.shift = true;
    else if (lower == "alt" || lower == "option") a.alt = true;
    else if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command") a.super = true;
    else return std::nullopt;
    start = plus + 1;
  }
  if (key_name.empty()) return std::nullopt;
  static const std::pair<std::string_view, std::string_view> named[] = {{",", "comma"},
                                                                        {".", "period"},
                                                                        {"+", "plus"},
                                                                        {"-", "minus"},
                                                                        {"=", "equal"},
                                                                        {";", "semicolon"},
                                                                        {"/", "slash"},
                                                                        {"`", "grave"},
                                                                        {"[", "bracketleft"},
                                                                        {"]", "bracketright"},
                                                                        {"\\", "backslash"},
                                                                        {"'", "apostrophe"},
                                                                        {"Space", "space"},
                                                                        {"Enter", "Return"},
                                                                        {"Esc", "Escape"},
                                                                        {"Escape", "Escape"},
                                                                        {"Tab", "Tab"},
                                                                        {"Delete", "Delete"},
                                                                        {"Backspace", "BackSpace"}};
  a.key = key_name;
  for (auto [from, to] : named)
    if (key_name == from) a.key = std::string(to);
  if (a.key.size() == 1 && std::isalpha(static_cast<unsigned char>(a.key[0])))
    a.key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(a.key[0])));
  return a;
}

}  // namespace tallyvine::shell
