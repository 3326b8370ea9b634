#pragma once
// The few COM pieces that the WebView2 adapter needs, without WRL (which
// mingw-w64 lacks): an owning interface pointer, a string the engine
// allocated, and the handler objects that the SDK's events and completions
// call.
#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

namespace tallyvine::win32::com {

// Owns one reference to a COM interface; out() receives the reference that an
// SDK getter hands over.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  ~Ptr() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A string that the engine allocated with CoTaskMemAlloc and the receiver frees.
class EngineString {
 public:
  EngineString() = default;
  EngineString(const EngineString&) = delete;
  EngineString& operator=(const EngineString&) = delete;
  ~EngineString() { CoTaskMemFree(p_); }
  LPWSTR* out() { return &p_; }
  std::wstring_view view() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }

 private:
  LPWSTR p_ = nullptr;
};

// One handler of the SDK: `Interface` has a single Invoke(Args...) besides
// IUnknown. The engine holds it by reference count, so it may outlive whoever
// made it; the function it calls must cope with that.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;
  Handler(const IID& iid, Function invoke) : iid_(iid), invoke_(std::move(invoke)) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  ~Handler() = default;
  const IID& iid_;
  Function invoke_;
  std::atomic<ULONG> references_{1};
};

// Makes a handler and passes it to `give`, which takes its own reference;
// answers what `give` answered.
template <class Interface, class... Args, class Give>
HRESULT with_handler(const IID& iid, typename Handler<Interface, Args...>::Function invoke, Give give) {
  auto* handler = new Handler<Interface, Args...>(iid, std::move(invoke));
  const HRESULT result = give(static_cast<Interface*>(handler));
  handler->Release();
  return result;
}

}  // namespace tallyvine::win32::com
