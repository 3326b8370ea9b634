#include <tallyvine/win32/file_dialog.hpp>

#include <shobjidl.h>

#include <algorithm>
#include <string_view>

#include <tallyvine/win32/text.hpp>

namespace tallyvine::win32 {

namespace {

// Owns one COM interface pointer.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

// The calling thread's COM apartment for the time of one dialog. A thread
// already in the multithreaded apartment keeps it (RPC_E_CHANGED_MODE): the
// dialog still works there, only without drag and drop.
struct Apartment {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Apartment() = default;
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

bool fits_pattern(std::string_view extension) {
  return !extension.empty() && std::none_of(extension.begin(), extension.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == ';' || c == '*' || c == '?' || c == '"';
  });
}

std::optional<std::string> path_of(IShellItem* item) {
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

// Opens the dialog in `folder` when it exists; false otherwise.
bool set_folder(IFileDialog* dialog, const std::wstring& folder) {
  Com<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem, item.out()))) return false;
  return SUCCEEDED(dialog->SetFolder(item.p));
}

void set_default_path(IFileDialog* dialog, std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    set_folder(dialog, path);
    return;
  }
  const std::size_t slash = path.find_last_of(L'\\');
  if (slash != std::wstring::npos) {
    // The root of a drive keeps its backslash: "C:" alone is the drive's
    // current folder.
    std::wstring folder = path.substr(0, slash);
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    if (!folder.empty()) set_folder(dialog, folder);
  }
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (!name.empty()) dialog->SetFileName(name.c_str());
}

// The filters that have a pattern, with the name shown for each; a filter
// without a name is shown by its pattern.
struct FileTypes {
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  std::vector<COMDLG_FILTERSPEC> specs;

  explicit FileTypes(const std::vector<std::pair<std::string, std::vector<std::string>>>& filters) {
    for (const auto& [name, extensions] : filters) {
      std::wstring pattern = filter_pattern(extensions);
      if (pattern.empty()) continue;
      names.push_back(name.empty() ? pattern : widen(name));
      patterns.push_back(std::move(pattern));
    }
    // The specs point into the strings, which no longer move.
    for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
  }

  // The first filter's first extension, added by a save dialog to a name
  // typed without one; none when that filter takes every file.
  std::wstring default_extension() const {
    if (patterns.empty()) return {};
    const std::wstring first = patterns.front().substr(0, patterns.front().find(L';'));
    return first == L"*.*" ? std::wstring() : first.substr(2);
  }
};

}  // namespace

std::wstring filter_pattern(const std::vector<std::string>& extensions) {
  std::wstring out;
  for (const std::string& extension : extensions) {
    std::string_view e = extension;
    while (!e.empty() && e.front() == '.') e.remove_prefix(1);
    std::wstring item;
    if (e == "*") item = L"*.*";
    else if (fits_pattern(e)) item = L"*." + widen(e);
    else continue;
    if (!out.empty()) out += L';';
    out += item;
  }
  return out;
}

std::optional<std::vector<std::string>> show_file_dialog(HWND owner, const FileDialogOptions& options) {
  const Apartment apartment;
  if (FAILED(apartment.hr) && apartment.hr != RPC_E_CHANGED_MODE) return std::nullopt;
  Com<IFileDialog> dialog;
  if (FAILED(CoCreateInstance(options.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              options.save ? IID_IFileSaveDialog : IID_IFileOpenDialog, dialog.out())))
    return std::nullopt;

  // Only paths of the file system come back, and the process's current
  // folder stays where it was.
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (options.save) flags |= FOS_OVERWRITEPROMPT;
  if (!options.save && options.directory) flags |= FOS_PICKFOLDERS;
  if (!options.save && options.multiple) flags |= FOS_ALLOWMULTISELECT;
  if (FAILED(dialog->SetOptions(flags))) return std::nullopt;
  if (!options.title.empty()) dialog->SetTitle(widen(options.title).c_str());

  const FileTypes types(options.filters);
  if (!types.specs.empty() && !(flags & FOS_PICKFOLDERS)) {
    dialog->SetFileTypes(static_cast<UINT>(types.specs.size()), types.specs.data());
    dialog->SetFileTypeIndex(1);
    if (options.save)
      if (const std::wstring extension = types.default_extension(); !extension.empty())
        dialog->SetDefaultExtension(extension.c_str());
  }
  if (options.default_path) set_default_path(dialog.p, widen(*options.default_path));

  // Cancelled, or the dialog could not be shown.
  if (FAILED(dialog->Show(owner))) return std::nullopt;

  std::vector<std::string> paths;
  if (flags & FOS_ALLOWMULTISELECT) {
    Com<IFileOpenDialog> open;
    Com<IShellItemArray> items;
    DWORD count = 0;
    if (FAILED(dialog->QueryInterface(IID_IFileOpenDialog, open.out())) || FAILED(open->GetResults(&items.p)) ||
        FAILED(items->GetCount(&count)))
      return std::nullopt;
    for (DWORD i = 0; i < count; ++i) {
      Com<IShellItem> item;
      if (SUCCEEDED(items->GetItemAt(i, &item.p)))
        if (auto path = path_of(item.p)) paths.push_back(std::move(*path));
    }
  } else {
    Com<IShellItem> item;
    if (SUCCEEDED(dialog->GetResult(&item.p)))
      if (auto path = path_of(item.p)) paths.push_back(std::move(*path));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace tallyvine::win32
