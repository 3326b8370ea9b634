#pragma once
// RAII for GLib. Two wrappers: Ref holds a GObject reference (adopting one the
// caller already owns, or adding one), and Owned holds any handle with its
// free function. Neither leaves this backend.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace tallyvine::shell::gtk {

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static Ref adopt(T* p) { return Ref(p); }
  // Adds a reference of our own; the caller keeps theirs. Sinks a floating
  // reference on purpose, so the object is ours either way.
  static Ref add(T* p) {
    if (p) g_object_ref_sink(p);
    return Ref(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

template <auto Free>
struct FreeFn {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

// Owns a handle outright (adopts it); frees it with `Free`.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeFn<Free>>;

using OwnedString = Owned<char, g_free>;
using OwnedError = Owned<GError, g_error_free>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedMainContext = Owned<GMainContext, g_main_context_unref>;
using OwnedStrv = Owned<char*, g_strfreev>;

inline std::string take_string(char* s) {
  OwnedString owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

inline std::string error_text(const GError* e) { return e && e->message ? e->message : "unknown error"; }

}  // namespace tallyvine::shell::gtk
