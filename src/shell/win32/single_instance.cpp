#include "tallyvine/win32/single_instance.hpp"

#include <windows.h>

#include <sddl.h>

#include <memory>

#include "tallyvine/win32/text.hpp"

namespace tallyvine::win32 {
namespace {

void put_u32(std::string& out, std::size_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool take_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

struct HandleCloser {
  void operator()(void* h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

std::string encode_launch(const Launch& launch) {
  std::string out;
  put_u32(out, launch.argv.size() + 1);
  put_u32(out, launch.working_folder.size());
  out += launch.working_folder;
  for (const std::string& arg : launch.argv) {
    put_u32(out, arg.size());
    out += arg;
  }
  return out;
}

std::optional<Launch> decode_launch(std::string_view message) {
  if (message.size() > max_launch_bytes) return std::nullopt;
  std::uint32_t count = 0;
  if (!take_u32(message, count) || count == 0 || count > max_launch_arguments + 1) return std::nullopt;
  Launch launch;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (!take_u32(message, size) || size > message.size()) return std::nullopt;
    std::string text(message.substr(0, size));
    message.remove_prefix(size);
    if (i == 0) launch.working_folder = std::move(text);
    else launch.argv.push_back(std::move(text));
  }
  if (!message.empty()) return std::nullopt;
  return launch;
}

namespace {

// The SID, as text, of the user a process runs as; empty when unknown.
std::wstring process_user_sid(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  Handle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

std::wstring user_sid() { return process_user_sid(GetCurrentProcess()); }

SingleInstance::SingleInstance(std::wstring name)
    : name_(std::move(name)), pipe_name_(L"\\\\.\\pipe\\" + name_ + L"-" + user_sid()) {
  stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

SingleInstance::~SingleInstance() {
  if (mutex_) CloseHandle(mutex_);
  if (stop_event_) CloseHandle(stop_event_);
}

shell::Result<bool> SingleInstance::claim() {
  // The Local\ namespace is the user's session: another session, and so
  // another signed-in user, has its own instance.
  const std::wstring mutex_name = L"Local\\" + name_;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  if (!mutex) return shell::fail(error_text(GetLastError()));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  return true;
}

shell::Result<void> SingleInstance::hand_over(const Launch& launch) const {
  const std::string message = encode_launch(launch);
  if (message.size() > max_launch_bytes) return shell::fail("the command line is too long to hand over");
  // The first instance may be between two waits: its pipe is busy for a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Handle pipe(CreateFileW(pipe_name_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (pipe.get() == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      if (e == ERROR_PIPE_BUSY || e == ERROR_FILE_NOT_FOUND) {
        WaitNamedPipeW(pipe_name_.c_str(), 100);
        if (e == ERROR_FILE_NOT_FOUND) Sleep(20);
        continue;
      }
      return shell::fail(error_text(e));
    }
    // The pipe's name can be known to anyone: before the command line (which
    // may carry a sign-in code) is written, the server must run as this user.
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server)) return shell::fail(error_text(GetLastError()));
    Handle server_process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server));
    const std::wstring own_sid = user_sid();
    if (!server_process || own_sid.empty() || process_user_sid(server_process.get()) != own_sid)
      return shell::fail(error_text(ERROR_ACCESS_DENIED));
    DWORD written = 0;
    if (!WriteFile(pipe.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr) ||
        written != message.size())
      return shell::fail(error_text(GetLastError()));
    FlushFileBuffers(pipe.get());
    return {};
  }
  return shell::fail(error_text(ERROR_PIPE_BUSY));
}

shell::Result<Launch> SingleInstance::next_launch() {
  // Only this user may open the pipe: full access for the user's SID, nothing
  // for anyone else, and no client from another machine.
  const std::wstring sddl = L"D:P(A;;GA;;;" + user_sid() + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return shell::fail(error_text(GetLastError()));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  for (;;) {
    if (WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) {
      LocalFree(descriptor);
      return shell::fail("stopped");
    }
    Handle pipe(CreateNamedPipeW(pipe_name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 0, static_cast<DWORD>(max_launch_bytes), 0, &attributes));
    if (pipe.get() == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      LocalFree(descriptor);
      return shell::fail(error_text(e));
    }
    Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    if (!ConnectNamedPipe(pipe.get(), &overlapped)) {
      const DWORD e = GetLastError();
      if (e == ERROR_IO_PENDING) {
        HANDLE waits[2] = {connected.get(), stop_event_};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          CancelIo(pipe.get());
          continue;  // the stop check above ends the loop
        }
      } else if (e != ERROR_PIPE_CONNECTED) {
        continue;
      }
    }
    // One message, read into a buffer of the cap: a longer message fails with
    // ERROR_MORE_DATA and is dropped without being read further.
    std::string message(max_launch_bytes, '\0');
    DWORD read = 0;
    OVERLAPPED read_overlapped{};
    read_overlapped.hEvent = connected.get();
    ResetEvent(connected.get());
    BOOL ok = ReadFile(pipe.get(), message.data(), static_cast<DWORD>(message.size()), &read, &read_overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      HANDLE waits[2] = {connected.get(), stop_event_};
      if (WaitForMultipleObjects(2, waits, FALSE, 5000) != WAIT_OBJECT_0) {
        CancelIo(pipe.get());
        continue;
      }
      ok = GetOverlappedResult(pipe.get(), &read_overlapped, &read, FALSE);
    }
    DisconnectNamedPipe(pipe.get());
    if (!ok) continue;
    message.resize(read);
    if (auto launch = decode_launch(message)) {
      LocalFree(descriptor);
      return *launch;
    }
  }
}

void SingleInstance::stop() { SetEvent(stop_event_); }

}  // namespace tallyvine::win32
