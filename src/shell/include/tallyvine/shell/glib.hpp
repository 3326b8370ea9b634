#pragma once
// Ownership of GLib objects and allocations, for every part of the shell.
//
//   Ref<T>        one reference to a GObject.
//                 Ref::adopt(p) takes over a reference the caller owns (a
//                 "transfer full" result such as a *_new call).
//                 Ref::add(p) takes a reference of its own; the caller keeps
//                 theirs.
//                 Floating references are always sunk: a floating object
//                 (a fresh GtkWidget, any GInitiallyUnowned) that enters a Ref
//                 either way is owned by the Ref, and a container it is later
//                 added to takes a reference of its own. Nothing held by a Ref
//                 is ever floating.
//   Variant       one reference to a GVariant, with the same rule for floating
//                 variants (a g_variant_new result is sunk on adoption).
//   Owned<T, F>   any other handle, owned outright and released with F.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace tallyvine::shell::glib {

template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) {
    if (p && g_object_is_floating(p)) g_object_ref_sink(p);
    return Ref(p);
  }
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
  ~Ref() { reset(); }
  void reset() {
    if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller.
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

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeFn<Free>>;

using OwnedString = Owned<char, g_free>;
using OwnedError = Owned<GError, g_error_free>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedMainContext = Owned<GMainContext, g_main_context_unref>;
using OwnedStrv = Owned<char*, g_strfreev>;

class Variant {
 public:
  Variant() = default;
  static Variant adopt(GVariant* v) { return Variant(v ? g_variant_ref_sink(v) : nullptr); }
  GVariant* get() const { return v_.get(); }
  explicit operator bool() const { return v_ != nullptr; }

 private:
  explicit Variant(GVariant* v) : v_(v) {}
  Owned<GVariant, g_variant_unref> v_;
};

// The text of a g_malloc'ed string, which is freed; empty for null.
inline std::string take_string(char* s) {
  OwnedString owned(s);
  return owned ? std::string(owned.get()) : std::string();
}

inline std::string error_text(const GError* e) { return e && e->message ? e->message : "unknown error"; }

}  // namespace tallyvine::shell::glib
