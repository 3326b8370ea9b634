#pragma once
// The two ownership wrappers the tray uses for GLib objects.
//   Handle<T>:  owns a non-GObject allocation outright (GError, GVariant, g_free
//               memory) and releases it with the type's own free function.
//   Ref<T>:     holds one reference to a GObject. Ref::adopt takes over a
//               reference the caller already owns (a *_new result); Ref::add_ref
//               adds one of its own. Floating references are sunk on adoption,
//               so a freshly created GtkWidget is owned by the Ref, not by a
//               future parent.
#include <gio/gio.h>

#include <memory>
#include <utility>

namespace tallyvine::shell::tray_detail {

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GFree {
  void operator()(void* p) const { g_free(p); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

using ErrorHandle = std::unique_ptr<GError, ErrorFree>;
using CharHandle = std::unique_ptr<char, GFree>;

// A GVariant kept with one strong reference; adopting a floating variant sinks it.
class VariantHandle {
 public:
  VariantHandle() = default;
  static VariantHandle adopt(GVariant* v) { return VariantHandle(v ? g_variant_ref_sink(v) : nullptr); }
  GVariant* get() const { return v_.get(); }
  explicit operator bool() const { return v_ != nullptr; }

 private:
  explicit VariantHandle(GVariant* v) : v_(v) {}
  std::unique_ptr<GVariant, VariantUnref> v_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) {
    if (p && g_object_is_floating(p)) g_object_ref_sink(p);
    return Ref(p);
  }
  static Ref add_ref(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  Ref(const Ref& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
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
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

}  // namespace tallyvine::shell::tray_detail
