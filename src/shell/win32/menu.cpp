#include <tallyvine/win32/menu.hpp>

#include <tallyvine/win32/text.hpp>

#include <utility>

namespace tallyvine::win32 {

using shell::fail;
using shell::MenuRole;
using shell::Result;

namespace {

// Keys by the X keysym names that parse_accelerator gives.
WORD virtual_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<WORD>('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<WORD>(c);
    return 0;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24 ? static_cast<WORD>(VK_F1 + n - 1) : 0;
  }
  static const std::pair<std::string_view, WORD> named[] = {
      {"comma", VK_OEM_COMMA}, {"period", VK_OEM_PERIOD}, {"plus", VK_OEM_PLUS},
      {"minus", VK_OEM_MINUS}, {"space", VK_SPACE},       {"Return", VK_RETURN},
      {"Escape", VK_ESCAPE},   {"Tab", VK_TAB},           {"Delete", VK_DELETE},
      {"BackSpace", VK_BACK},  {"Insert", VK_INSERT},     {"Home", VK_HOME},
      {"End", VK_END},         {"Page_Up", VK_PRIOR},     {"Page_Down", VK_NEXT},
      {"Left", VK_LEFT},       {"Right", VK_RIGHT},       {"Up", VK_UP},
      {"Down", VK_DOWN}};
  for (auto [name, vk] : named)
    if (key == name) return vk;
  return 0;
}

// The key's name in the menu's label.
std::wstring key_label(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
    return std::wstring(1, static_cast<wchar_t>(key[0] - 'a' + 'A'));
  static const std::pair<std::string_view, std::wstring_view> named[] = {
      {"comma", L","},         {"period", L"."},
      {"plus", L"+"},          {"minus", L"-"},
      {"space", L"Espacio"},   {"Return", L"Entrar"},
      {"Escape", L"Esc"},      {"Tab", L"Tab"},
      {"Delete", L"Supr"},     {"BackSpace", L"Retroceso"},
      {"Insert", L"Insert"},   {"Home", L"Inicio"},
      {"End", L"Fin"},         {"Page_Up", L"RePág"},
      {"Page_Down", L"AvPág"}, {"Left", L"Izquierda"},
      {"Right", L"Derecha"},   {"Up", L"Arriba"},
      {"Down", L"Abajo"}};
  for (auto [name, label] : named)
    if (key == name) return std::wstring(label);
  return widen(key);
}

// A caption shown as written: "&" would otherwise underline the next letter.
std::wstring menu_text(std::string_view caption) {
  std::wstring text;
  for (wchar_t c : widen(caption)) {
    if (c == L'&') text += L'&';
    text += c;
  }
  return text;
}

const wchar_t* role_caption(MenuRole role) {
  switch (role) {
    case MenuRole::about: return L"Acerca de";
    case MenuRole::minimize: return L"Minimizar";
    case MenuRole::maximize: return L"Maximizar";
    case MenuRole::close_window: return L"Cerrar ventana";
    case MenuRole::quit: return L"Salir";
    case MenuRole::separator:
    case MenuRole::services:
    case MenuRole::hide:
    case MenuRole::hide_others:
    case MenuRole::show_all: break;
  }
  return nullptr;
}

struct Builder {
  std::vector<MenuCommand> commands;
  std::vector<ACCEL> accels;

  WORD next_id() const { return static_cast<WORD>(first_menu_command + commands.size()); }

  Result<void> fill(HMENU menu, const std::vector<shell::MenuItem>& items) {
    for (const shell::MenuItem& item : items) {
      if (const auto* entry = std::get_if<shell::MenuEntry>(&item.value)) {
        if (auto r = add_entry(menu, *entry); !r) return r;
      } else if (const auto* role = std::get_if<shell::MenuRoleEntry>(&item.value)) {
        add_role(menu, role->role);
      } else if (auto r = add_submenu(menu, std::get<shell::Submenu>(item.value)); !r) {
        return r;
      }
    }
    return {};
  }

  Result<void> add_submenu(HMENU parent, const shell::Submenu& sub) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return fail("CreatePopupMenu failed: " + error_text(GetLastError()));
    if (auto r = fill(menu, sub.items); !r) {
      DestroyMenu(menu);
      return r;
    }
    if (!AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), menu_text(sub.caption).c_str())) {
      DestroyMenu(menu);
      return fail("AppendMenuW failed: " + error_text(GetLastError()));
    }
    return {};
  }

  Result<void> add_entry(HMENU menu, const shell::MenuEntry& entry) {
    if (entry.id.empty()) return fail("a menu entry needs an id (caption \"" + entry.caption + "\")");
    if (commands.size() >= 0xFFFF - first_menu_command) return fail("too many menu entries");
    const WORD id = next_id();
    std::wstring text = menu_text(entry.caption);
    if (!entry.accelerator.empty()) {
      auto parsed = shell::parse_accelerator(entry.accelerator);
      std::optional<ACCEL> accel = parsed ? win32_accelerator(*parsed, id) : std::nullopt;
      if (!parsed || !accel) return fail("invalid accelerator \"" + entry.accelerator + "\" on menu entry " + entry.id);
      accels.push_back(*accel);
      text += L"\t" + accelerator_label(*parsed);
    }
    const UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
    if (!AppendMenuW(menu, flags, id, text.c_str())) return fail("AppendMenuW failed: " + error_text(GetLastError()));
    commands.push_back({entry.id, MenuRole::separator});
    return {};
  }

  void add_role(HMENU menu, MenuRole role) {
    if (role == MenuRole::separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      return;
    }
    const wchar_t* caption = role_caption(role);
    if (!caption) return;  // a macOS role
    if (AppendMenuW(menu, MF_STRING, next_id(), caption)) commands.push_back({{}, role});
  }
};

}  // namespace

std::optional<ACCEL> win32_accelerator(const shell::Accelerator& accelerator, WORD command) {
  if (accelerator.super) return std::nullopt;
  const WORD key = virtual_key(accelerator.key);
  if (key == 0) return std::nullopt;
  BYTE flags = FVIRTKEY;
  if (accelerator.control) flags |= FCONTROL;
  if (accelerator.shift) flags |= FSHIFT;
  if (accelerator.alt) flags |= FALT;
  return ACCEL{flags, key, command};
}

std::wstring accelerator_label(const shell::Accelerator& accelerator) {
  std::wstring label;
  if (accelerator.control) label += L"Ctrl+";
  if (accelerator.shift) label += L"Mayús+";
  if (accelerator.alt) label += L"Alt+";
  return label + key_label(accelerator.key);
}

NativeMenu::NativeMenu(NativeMenu&& other) noexcept
    : bar_(std::exchange(other.bar_, nullptr)),
      attached_(std::exchange(other.attached_, false)),
      accelerators_(std::exchange(other.accelerators_, nullptr)),
      commands_(std::move(other.commands_)) {}

NativeMenu& NativeMenu::operator=(NativeMenu&& other) noexcept {
  if (this != &other) {
    NativeMenu gone(std::move(*this));
    bar_ = std::exchange(other.bar_, nullptr);
    attached_ = std::exchange(other.attached_, false);
    accelerators_ = std::exchange(other.accelerators_, nullptr);
    commands_ = std::move(other.commands_);
  }
  return *this;
}

NativeMenu::~NativeMenu() {
  if (bar_ && !attached_) DestroyMenu(bar_);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

const MenuCommand* NativeMenu::command(WORD id) const {
  if (id < first_menu_command || static_cast<std::size_t>(id - first_menu_command) >= commands_.size()) return nullptr;
  return &commands_[id - first_menu_command];
}

bool NativeMenu::attach(HWND window) {
  if (!bar_ || attached_ || !SetMenu(window, bar_)) return false;
  attached_ = true;
  return true;
}

Result<NativeMenu> build_menu_bar(const shell::MenuBar& model) {
  NativeMenu menu;
  menu.bar_ = CreateMenu();
  if (!menu.bar_) return fail("CreateMenu failed: " + error_text(GetLastError()));
  Builder b;
  for (const shell::Submenu& sub : model.submenus)
    if (auto r = b.add_submenu(menu.bar_, sub); !r) return std::unexpected(r.error());
  if (!b.accels.empty()) {
    menu.accelerators_ = CreateAcceleratorTableW(b.accels.data(), static_cast<int>(b.accels.size()));
    if (!menu.accelerators_) return fail("CreateAcceleratorTableW failed: " + error_text(GetLastError()));
  }
  menu.commands_ = std::move(b.commands);
  return menu;
}

}  // namespace tallyvine::win32
